#pragma once

#include <cmark-gfm.h>

namespace vellumora::ui::markdown {

// Visits every node below `root` in document order, iteratively rather than recursively:
// a script may nest block quotes thousands deep.
//   cmark_node *visitor.enter(cmark_node *&node) handles a node on the way down and returns
//     the child to visit next (null: none); it may move `node` on to a later sibling that
//     it handled as well or that took the node's place.
//   void visitor.leave(cmark_node *node) follows once the node and all below it are done.
template<typename Visitor>
void walkTree(cmark_node *root, Visitor &visitor)
{
    cmark_node *node = cmark_node_first_child(root);
    while (node) {
        if (cmark_node *child = visitor.enter(node)) {
            node = child;
            continue;
        }
        cmark_node *next = nullptr;
        while (node && node != root) {
            visitor.leave(node);
            if ((next = cmark_node_next(node)))
                break;
            node = cmark_node_parent(node);
        }
        node = next;
    }
}

} // namespace vellumora::ui::markdown

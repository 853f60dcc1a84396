#pragma once

#include <QStringList>

namespace vellumora::ui {

// What bringing the two stores to agree had to mend, for telling the user.
struct StorageRepairs
{
    QStringList setAsideFiles; // where damaged store files went
    QStringList restoredKeys; // keys whose damaged or outdated copy was replaced by the good one
    bool formerKeyStillNeeded = false; // a token could not be sealed again under the storage key

    bool isEmpty() const { return setAsideFiles.isEmpty() && restoredKeys.isEmpty(); }
};

} // namespace vellumora::ui

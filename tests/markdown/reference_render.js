// Renders each script of a JSON array read from standard input with markdown-it and the plugins
// of the display's rule set, and prints the array of results.
const path = process.argv[2];
const load = (name) => require(require.resolve(name, { paths: [path] }));
const anchor = load('markdown-it-anchor');
const md = load('markdown-it')({ html: true, linkify: true, typographer: true, breaks: true })
  .use(anchor.default || anchor)
  .use(load('markdown-it-footnote'))
  .use(load('markdown-it-mark'))
  .use(load('markdown-it-sub'))
  .use(load('markdown-it-sup'));
const inputs = JSON.parse(require('fs').readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify(inputs.map((text) => md.render(text))));

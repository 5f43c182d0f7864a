// Which folder of src/ may import which, so that imports flow one way: from
// shared/ and native/ to domain/ to components/ to the areas to the shell
// (app/). `shared/` and `native/` import no other folder; `domain/` (what
// several areas build on: currencies, feed settings, the long-term series, coin
// kinds, the spot samples, the AI's questions, the dealer rows, the panel ids)
// imports only them; `components/` (what several areas draw: the charts, the
// range buttons, the coin icon) imports those three. An area imports the
// foundation and the types of another area's modules, never another area's
// component or anything of app/; only `app/` composes panels; shipping code
// never imports `testing/`. No folder may import, at run time, a folder that
// imports it back, however long the way round. Test files may import anything,
// since they render what the app would.
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

const defaultRoot = path.resolve(import.meta.dirname, '../src');

// A foundation folder imports only foundation folders of its own level or below.
const foundation = new Map([
  ['shared', 0],
  ['native', 0],
  ['domain', 1],
  ['components', 2],
]);

// The shell module that lists the panels, and so imports every area.
const registry = 'app/panel-registry.ts';

function resolveImport(fromFile, specifier) {
  const base = path.resolve(path.dirname(fromFile), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts')]) {
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

function folderOf(root, file) {
  const rel = path.relative(root, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  const parts = rel.split(path.sep);
  if (parts.length < 2) return null;
  return { folder: parts[0], rel: parts.join('/') };
}

const isTestFile = (file) => /\.test\.tsx?$/.test(file);
const outsideGraph = (folder) => folder === 'testing' || folder === 'styles';

function typeOnly(node) {
  if (node.importKind === 'type' || node.exportKind === 'type') return true;
  const specifiers = node.specifiers ?? [];
  return specifiers.length > 0 && specifiers.every((s) => s.importKind === 'type' || s.exportKind === 'type');
}

// The same question asked of a file on disk, through the TypeScript parser.
function valueSpecifiers(file) {
  const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, false);
  const found = [];
  const visit = (node) => {
    if (ts.isImportDeclaration(node)) {
      const clause = node.importClause;
      const named = clause?.namedBindings;
      const allTypes =
        clause !== undefined &&
        (clause.isTypeOnly ||
          (!clause.name && named && ts.isNamedImports(named) && named.elements.length > 0 && named.elements.every((e) => e.isTypeOnly)));
      if (!allTypes) found.push(node.moduleSpecifier.text);
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && !node.isTypeOnly) {
      found.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [arg] = node.arguments;
      if (arg && ts.isStringLiteral(arg)) found.push(arg.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.filter((s) => s.startsWith('.'));
}

function sourceFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !isTestFile(entry.name) ? [full] : [];
  });
}

// Folder → the folders it imports at run time, each with one import that does it.
const graphs = new Map();
function folderGraph(root) {
  let graph = graphs.get(root);
  if (graph) return graph;
  graph = new Map();
  for (const file of sourceFiles(root)) {
    const from = folderOf(root, file);
    if (!from || outsideGraph(from.folder)) continue;
    for (const specifier of valueSpecifiers(file)) {
      const target = resolveImport(file, specifier);
      const to = target && folderOf(root, target);
      if (!to || to.folder === from.folder || outsideGraph(to.folder)) continue;
      const edges = graph.get(from.folder) ?? new Map();
      if (!edges.has(to.folder)) edges.set(to.folder, `${from.rel} → ${to.rel}`);
      graph.set(from.folder, edges);
    }
  }
  graphs.set(root, graph);
  return graph;
}

/** The way from `start` back to `goal` through run-time imports, or null. */
function wayBack(graph, start, goal) {
  const cameFrom = new Map([[start, null]]);
  const queue = [start];
  while (queue.length > 0) {
    const folder = queue.shift();
    if (folder === goal) {
      const way = [];
      for (let at = folder; cameFrom.get(at) !== null; at = cameFrom.get(at)) way.unshift(graph.get(cameFrom.get(at)).get(at));
      return way;
    }
    for (const next of graph.get(folder)?.keys() ?? []) {
      if (!cameFrom.has(next)) {
        cameFrom.set(next, folder);
        queue.push(next);
      }
    }
  }
  return null;
}

function problem(from, to, importedTypesOnly) {
  if (to.folder === from.folder) return null;
  if (to.folder === 'testing') return 'shipping code never imports testing/';
  if (from.folder === 'styles' || to.folder === 'styles') return null;
  if (foundation.has(from.folder)) {
    if (!foundation.has(to.folder)) return `${from.folder}/ imports no area (${to.rel})`;
    return foundation.get(to.folder) <= foundation.get(from.folder)
      ? null
      : `${from.folder}/ builds on no ${to.folder}/ module (${to.rel})`;
  }
  if (from.folder === 'app' || foundation.has(to.folder)) return null;
  if (to.rel === registry) return `${registry} imports every area: an area lists its panels with the types of domain/panels.ts`;
  if (to.folder === 'app') return `${to.rel} is the shell's, even for its types: an area imports nothing of app/`;
  if (importedTypesOnly) return null;
  if (to.rel.endsWith('.tsx'))
    return `${to.rel} is another area's component: only app/ composes areas; what several areas draw belongs in components/`;
  return `${to.rel} is another area's own module: an area imports shared/, native/, domain/, components/ and the types of other areas`;
}

const folders = {
  meta: {
    type: 'problem',
    docs: { description: 'Import boundaries between the folders of src/, and no loop between them' },
    schema: [
      {
        type: 'object',
        properties: { root: { type: 'string' } },
        additionalProperties: false,
      },
    ],
  },
  create(context) {
    const options = context.options[0] ?? {};
    const root = options.root ?? defaultRoot;
    const file = context.filename;
    const from = folderOf(root, file);
    if (!from || from.folder === 'testing' || isTestFile(file)) return {};
    const check = (node) => {
      const specifier = node.source?.value;
      if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
      const target = resolveImport(file, specifier);
      const to = target && folderOf(root, target);
      if (!to) return;
      const importedTypesOnly = typeOnly(node);
      const message = problem(from, to, importedTypesOnly);
      if (message) {
        context.report({ node: node.source, message });
        return;
      }
      if (importedTypesOnly || to.folder === from.folder || outsideGraph(from.folder) || outsideGraph(to.folder)) return;
      const way = wayBack(folderGraph(root), to.folder, from.folder);
      if (way) {
        context.report({
          node: node.source,
          message: `a loop between folders: ${from.folder}/ imports ${to.folder}/, which imports ${from.folder}/ back at run time (${way.join(', ')})`,
        });
      }
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};

export default { rules: { folders } };

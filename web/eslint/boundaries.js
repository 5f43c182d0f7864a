// Which folder of src/ may import which. `shared/` and `native/` import no
// area; an area imports `shared/`, `native/` and other areas' plain modules
// (models, hooks) and the shell's, never another area's components; only
// `app/` composes panels; shipping code never imports `testing/`. Test files may import
// anything, since they render what the app would.
import fs from 'node:fs';
import path from 'node:path';

const src = path.resolve(import.meta.dirname, '../src');

const foundation = new Set(['shared', 'native']);

// Small building blocks drawn by more than one area; every other component
// stays inside its own area.
const sharedWidgets = new Set([
  'history/intraday-chart.tsx',
  'history/long-term-sparkline.tsx',
  'history/range-buttons.tsx',
  'holdings/coin-icon.tsx',
]);

// The shell module that lists the panels: an area may name only its types
// (what the dashboard hands a panel), never the registry itself.
const registry = 'app/panel-registry.ts';

function resolveImport(fromFile, specifier) {
  const base = path.resolve(path.dirname(fromFile), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts')]) {
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

function folderOf(file) {
  const rel = path.relative(src, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  return { folder: rel.split(path.sep)[0], rel: rel.split(path.sep).join('/') };
}

const isTestFile = (file) => /\.test\.tsx?$/.test(file);

function typeOnly(node) {
  if (node.importKind === 'type' || node.exportKind === 'type') return true;
  const specifiers = node.specifiers ?? [];
  return specifiers.length > 0 && specifiers.every((s) => s.importKind === 'type' || s.exportKind === 'type');
}

function problem(from, to, importedTypesOnly) {
  if (to.folder === from.folder) return null;
  if (to.folder === 'testing') return 'shipping code never imports testing/';
  if (from.folder === 'app' || from.folder === 'styles' || to.folder === 'styles') return null;
  if (foundation.has(from.folder)) {
    return foundation.has(to.folder) ? null : `${from.folder}/ imports no area (${to.rel})`;
  }
  if (foundation.has(to.folder)) return null;
  if (to.rel === registry && !importedTypesOnly) return `only types of ${registry} may be imported by an area`;
  if (to.rel.endsWith('.tsx') && !sharedWidgets.has(to.rel)) {
    return `${to.rel} is another area's component: only app/ composes areas`;
  }
  return null;
}

const folders = {
  meta: {
    type: 'problem',
    docs: { description: 'Import boundaries between the folders of src/' },
    schema: [],
  },
  create(context) {
    const file = context.filename;
    const from = folderOf(file);
    if (!from || from.folder === 'testing' || isTestFile(file)) return {};
    const check = (node) => {
      const specifier = node.source?.value;
      if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
      const target = resolveImport(file, specifier);
      const to = target && folderOf(target);
      if (!to) return;
      const message = problem(from, to, typeOnly(node));
      if (message) context.report({ node: node.source, message });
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

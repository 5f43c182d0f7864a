import path from 'node:path';
import { RuleTester } from 'eslint';
import tseslint from 'typescript-eslint';
import { describe, it } from 'vitest';
import boundaries from './boundaries.js';

RuleTester.describe = describe;
RuleTester.it = it;

// On disk: alpha/ imports shared/; beta/ imports alpha/ and delta/ imports beta/ at run time; app/ imports alpha/;
// domain/ imports shared/; components/ imports domain/; native/ imports shared/, and delta/ (a refused import).
const root = path.resolve(import.meta.dirname, 'fixtures/src');
const at = (rel) => path.join(root, rel);
const options = [{ root }];

const tester = new RuleTester({ languageOptions: { parser: tseslint.parser } });

tester.run('folders', boundaries.rules.folders, {
  valid: [
    { name: 'an area imports shared/', filename: at('alpha/one.ts'), code: "import { label } from '../shared/text';" },
    { name: 'an area draws a piece of components/', filename: at('alpha/one.ts'), code: "import { Piece } from '../components/piece';" },
    { name: 'components/ builds on domain/', filename: at('components/piece.tsx'), code: "import { rate } from '../domain/rate';" },
    { name: "types of another area's component", filename: at('alpha/one.ts'), code: "import type { Widget } from '../gamma/widget';" },
    { name: 'types of any module', filename: at('alpha/one.ts'), code: "import type { Own } from '../gamma/own';" },
    { name: 'the shell composes areas', filename: at('app/shell.ts'), code: "import { Widget } from '../gamma/widget';" },
    { name: 'back along a way that imports only types', filename: at('alpha/one.ts'), code: "import { type Back } from '../beta/back';" },
    { name: 'an area imports domain/', filename: at('alpha/one.ts'), code: "import { rate } from '../domain/rate';" },
    { name: 'domain/ imports shared/', filename: at('domain/rate.ts'), code: "import { label } from '../shared/text';" },
    { name: 'test files import anything', filename: at('alpha/one.test.ts'), code: "import { own } from '../gamma/own';" },
  ].map((c) => ({ ...c, options })),
  invalid: [
    {
      name: "another area's own module",
      filename: at('alpha/one.ts'),
      code: "import { own } from '../gamma/own';",
      message: /gamma\/own\.ts is another area's own module/,
    },
    {
      name: "another area's component",
      filename: at('alpha/one.ts'),
      code: "export { Widget } from '../gamma/widget';",
      message: /only app\/ composes areas/,
    },
    {
      name: 'shared/ importing an area',
      filename: at('shared/text.ts'),
      code: "import { piece } from '../gamma/piece';",
      message: /shared\/ imports no area/,
    },
    {
      name: 'domain/ importing an area, even for its types',
      filename: at('domain/rate.ts'),
      code: "import type { Own } from '../gamma/own';",
      message: /domain\/ imports no area \(gamma\/own\.ts\)/,
    },
    {
      name: 'shared/ importing domain/',
      filename: at('shared/text.ts'),
      code: "import { rate } from '../domain/rate';",
      message: /shared\/ builds on no domain\/ module \(domain\/rate\.ts\)/,
    },
    {
      name: "another area's component, imported to draw it",
      filename: at('alpha/one.ts'),
      code: "import { Widget } from '../gamma/widget';",
      message: /gamma\/widget\.tsx is another area's component: only app\/ composes areas/,
    },
    {
      name: "a small piece of another area's, with no list of exceptions",
      filename: at('alpha/one.ts'),
      code: "import { piece } from '../gamma/piece';",
      message: /gamma\/piece\.ts is another area's own module/,
    },
    {
      name: 'domain/ importing components/',
      filename: at('domain/rate.ts'),
      code: "import { Piece } from '../components/piece';",
      message: /domain\/ builds on no components\/ module \(components\/piece\.tsx\)/,
    },
    {
      name: 'components/ importing an area',
      filename: at('components/piece.tsx'),
      code: "import { Widget } from '../gamma/widget';",
      message: /components\/ imports no area \(gamma\/widget\.tsx\)/,
    },
    {
      name: 'the panel registry, even for its types',
      filename: at('alpha/one.ts'),
      code: "import type { Panels } from '../app/panel-registry';",
      message: /app\/panel-registry\.ts imports every area/,
    },
    {
      name: 'a loop between the two foundations of one level',
      filename: at('shared/text.ts'),
      code: "import { port } from '../native/port';",
      message: 'a loop between folders: shared/ imports native/, which imports shared/ back at run time (native/port.ts → shared/text.ts)',
    },
    {
      name: 'a longer loop, by a dynamic import, closed by a refused import elsewhere',
      filename: at('alpha/one.ts'),
      code: "const relay = import('../native/relay');",
      message:
        /alpha\/ imports native\/, which imports alpha\/ back at run time \(native\/relay\.ts → delta\/relay\.ts, delta\/relay\.ts → beta\/back\.ts, beta\/back\.ts → alpha\/one\.ts\)/,
    },
    {
      name: "the shell's own module",
      filename: at('alpha/one.ts'),
      code: "import { shown } from '../app/shell';",
      message: /app\/shell\.ts is the shell's, even for its types: an area imports nothing of app\//,
    },
    {
      name: "the shell's types",
      filename: at('alpha/one.ts'),
      code: "import type { Shown } from '../app/shell';",
      message: /app\/shell\.ts is the shell's, even for its types/,
    },
  ].map(({ message, ...c }) => ({ ...c, options, errors: [{ message }] })),
});

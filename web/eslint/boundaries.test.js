import path from 'node:path';
import { RuleTester } from 'eslint';
import tseslint from 'typescript-eslint';
import { describe, it } from 'vitest';
import boundaries from './boundaries.js';

RuleTester.describe = describe;
RuleTester.it = it;

// On disk: alpha/ imports shared/; beta/ imports alpha/ and delta/ imports beta/ at run time; app/ imports alpha/;
// domain/ imports shared/.
const root = path.resolve(import.meta.dirname, 'fixtures/src');
const at = (rel) => path.join(root, rel);
const options = [{ root, sharedPieces: ['gamma/piece.ts', 'delta/relay.ts', 'beta/back.ts'] }];

const tester = new RuleTester({ languageOptions: { parser: tseslint.parser } });

tester.run('folders', boundaries.rules.folders, {
  valid: [
    { name: 'an area imports shared/', filename: at('alpha/one.ts'), code: "import { label } from '../shared/text';" },
    { name: 'a named shared piece', filename: at('alpha/one.ts'), code: "import { piece } from '../gamma/piece';" },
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
      name: 'the panel registry, even for its types',
      filename: at('alpha/one.ts'),
      code: "import type { Panels } from '../app/panel-registry';",
      message: /app\/panel-registry\.ts imports every area/,
    },
    {
      name: 'a loop between two areas, through a named piece',
      filename: at('alpha/one.ts'),
      code: "import { back } from '../beta/back';",
      message: 'a loop between folders: alpha/ imports beta/, which imports alpha/ back at run time (beta/back.ts → alpha/one.ts)',
    },
    {
      name: 'a longer loop, by a dynamic import',
      filename: at('alpha/one.ts'),
      code: "const relay = import('../delta/relay');",
      message:
        /alpha\/ imports delta\/, which imports alpha\/ back at run time \(delta\/relay\.ts → beta\/back\.ts, beta\/back\.ts → alpha\/one\.ts\)/,
    },
    {
      name: "the shell's own module",
      filename: at('alpha/one.ts'),
      code: "import { shown } from '../app/shell';",
      message: /app\/shell\.ts is another area's own module/,
    },
  ].map(({ message, ...c }) => ({ ...c, options, errors: [{ message }] })),
});

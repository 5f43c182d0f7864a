// What the driver and the app write, and how a driver failure reads when the
// page's web process went away under it.
import { PageLostError, type WebDriverError } from './webdriver';

/** What the children wrote, in order; a test can wait for a line to appear. */
export class Output {
  private readonly parts: string[] = [];
  private readonly changed = new Set<() => void>();

  push(text: string): void {
    this.parts.push(text);
    for (const notify of this.changed) notify();
  }

  text(): string {
    return this.parts.join('');
  }

  /** The first match of `pattern` in what was written, waiting up to `timeoutMs` for one. */
  async match(pattern: RegExp, timeoutMs: number): Promise<string | undefined> {
    const found = () => this.text().match(pattern)?.[0];
    if (found()) return found();
    return new Promise((resolve) => {
      const done = (value: string | undefined) => {
        clearTimeout(timer);
        this.changed.delete(check);
        resolve(value);
      };
      const check = () => {
        const value = found();
        if (value) done(value);
      };
      const timer = setTimeout(() => done(undefined), timeoutMs);
      this.changed.add(check);
    });
  }
}

// The host's line when a window's page loses its web process.
const pageLostLine = /window "[^"\n]*": the page's web process was lost[^\n]*/;

/**
 * WebKit ends the WebDriver session when the page's web process goes: the
 * command in flight fails with an unreadable result, later ones with
 * "invalid session id". Such a failure is reported as what the host said
 * happened to the page, when it said so.
 */
export async function explainFailure(e: WebDriverError, output: Output): Promise<Error> {
  const mayBeLost = e.code === 'invalid session id' || e.message.includes('Could not parse script result');
  // The host's stderr and the driver's answer travel apart: the line may come a moment later.
  const said = await output.match(pageLostLine, mayBeLost ? 10_000 : 0);
  if (!said) return e;
  const what = said.endsWith('the page reloads')
    ? "the page's web process was lost and the page reloaded"
    : "the page's web process was lost twice in a row and the page was not reloaded";
  return new PageLostError(`${what}, which ends the WebDriver session (the app said: ${said}; the driver: ${e.message})`, {
    cause: e,
  });
}

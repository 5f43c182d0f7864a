// A small W3C WebDriver client over fetch: just the commands the end-to-end
// tests use against WebKitWebDriver.
import { writeFile } from 'node:fs/promises';

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
    this.name = 'WebDriverError';
  }
}

async function request(base: string, method: string, path: string, body?: unknown, timeoutMs = 60_000): Promise<unknown> {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  let parsed: { value?: unknown };
  try {
    parsed = JSON.parse(text) as { value?: unknown };
  } catch {
    throw new WebDriverError('bad reply', `${method} ${path}: HTTP ${res.status} ${text.slice(0, 200)}`);
  }
  const value = parsed.value as { error?: string; message?: string } | undefined;
  if (!res.ok || (value && typeof value === 'object' && typeof value.error === 'string')) {
    throw new WebDriverError(value?.error ?? `HTTP ${res.status}`, value?.message ?? text.slice(0, 200));
  }
  return parsed.value;
}

/** Waits until a WebDriver server answers /status. */
export async function waitForDriver(base: string, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      await request(base, 'GET', '/status', undefined, 1000);
      return;
    } catch (e) {
      if (Date.now() > end) throw new Error(`WebDriver at ${base} did not answer: ${String(e)}`, { cause: e });
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

/** The page went away under the session: the message says what the app said about it. */
export class PageLostError extends Error {
  constructor(message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'PageLostError';
  }
}

export class Session {
  /** Given a failed command, the error to throw instead (the app's harness knows what the app said). */
  explain?: (e: WebDriverError) => Promise<Error>;

  private constructor(
    readonly base: string,
    readonly id: string,
  ) {}

  /** Creates a session with the given capabilities (put under alwaysMatch). */
  static async create(base: string, capabilities: Record<string, unknown>, timeoutMs = 60_000): Promise<Session> {
    const value = (await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs)) as {
      sessionId: string;
    };
    return new Session(base, value.sessionId);
  }

  private async cmd(method: string, path: string, body?: unknown, timeoutMs?: number): Promise<unknown> {
    try {
      return await request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
    } catch (e) {
      if (e instanceof WebDriverError && this.explain) throw await this.explain(e);
      throw e;
    }
  }

  async delete(): Promise<void> {
    await this.cmd('DELETE', '', undefined, 10_000);
  }

  async navigate(url: string): Promise<void> {
    await this.cmd('POST', '/url', { url });
  }

  async url(): Promise<string> {
    return (await this.cmd('GET', '/url')) as string;
  }

  async title(): Promise<string> {
    return (await this.cmd('GET', '/title')) as string;
  }

  /** Runs a function body in the page; `arguments[i]` are the args. */
  async execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return (await this.cmd('POST', '/execute/sync', { script, args })) as T;
  }

  /** Runs a function body whose last argument is the callback to call with the result. */
  async executeAsync<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return (await this.cmd('POST', '/execute/async', { script, args })) as T;
  }

  async setScriptTimeout(ms: number): Promise<void> {
    await this.cmd('POST', '/timeouts', { script: ms });
  }

  async windowRect(): Promise<WindowRect> {
    return (await this.cmd('GET', '/window/rect')) as WindowRect;
  }

  async setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect> {
    return (await this.cmd('POST', '/window/rect', rect)) as WindowRect;
  }

  /** Saves a PNG of the page's viewport; returns its bytes. */
  async screenshot(path?: string): Promise<Buffer> {
    const b64 = (await this.cmd('GET', '/screenshot')) as string;
    const png = Buffer.from(b64, 'base64');
    if (path) await writeFile(path, png);
    return png;
  }

  /** The element id of the first match of a CSS selector. */
  async findElement(css: string): Promise<string> {
    const value = (await this.cmd('POST', '/element', { using: 'css selector', value: css })) as Record<string, string>;
    return value[elementKey];
  }

  async findElements(css: string): Promise<string[]> {
    const value = (await this.cmd('POST', '/elements', { using: 'css selector', value: css })) as Record<string, string>[];
    return value.map((v) => v[elementKey]);
  }

  async click(elementId: string): Promise<void> {
    await this.cmd('POST', `/element/${elementId}/click`, {});
  }

  async elementText(elementId: string): Promise<string> {
    return (await this.cmd('GET', `/element/${elementId}/text`)) as string;
  }

  async sendKeys(elementId: string, text: string): Promise<void> {
    await this.cmd('POST', `/element/${elementId}/value`, { text });
  }

  /** A reference to an element that can be passed as a script argument. */
  static elementRef(elementId: string): Record<string, string> {
    return { [elementKey]: elementId };
  }
}

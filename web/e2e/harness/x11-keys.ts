// A real key press on the X display, for what needs a user's gesture (a file
// input's chooser opens only then) where WebDriver cannot simulate input.
// XTest events reach the application as the keyboard's own would. The key
// goes to the top-level window titled `title`, which is given the focus first.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * Python: `titled(root, 0, [])` lists the X windows named `title` down to
 * three levels below the root (needs `x11`, `dpy`, `title`, `P` and `UL`).
 */
export const titledWindows = String.raw`def titled(w, depth, out):
    name = ctypes.c_char_p()
    if x11.XFetchName(dpy, w, ctypes.byref(name)) and name.value == title: out.append(w)
    r, p, kids, n = UL(), UL(), ctypes.POINTER(UL)(), ctypes.c_uint()
    if depth < 3 and x11.XQueryTree(dpy, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        for i in range(n.value): titled(kids[i], depth + 1, out)
    return out`;

const script = String.raw`
import ctypes, sys
title, keysym = sys.argv[1].encode(), int(sys.argv[2], 16)
x11, xtst = ctypes.CDLL('libX11.so.6'), ctypes.CDLL('libXtst.so.6')
P, UL = ctypes.c_void_p, ctypes.c_ulong
x11.XOpenDisplay.restype, x11.XOpenDisplay.argtypes = P, [ctypes.c_char_p]
x11.XDefaultRootWindow.restype, x11.XDefaultRootWindow.argtypes = UL, [P]
x11.XQueryTree.argtypes = [P, UL, ctypes.POINTER(UL), ctypes.POINTER(UL), ctypes.POINTER(ctypes.POINTER(UL)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [P, UL, ctypes.POINTER(ctypes.c_char_p)]
x11.XSetInputFocus.argtypes = [P, UL, ctypes.c_int, UL]
x11.XSync.argtypes = [P, ctypes.c_int]
x11.XSetErrorHandler.argtypes = [P]
x11.XKeysymToKeycode.restype, x11.XKeysymToKeycode.argtypes = ctypes.c_ubyte, [P, UL]
xtst.XTestFakeKeyEvent.argtypes = [P, ctypes.c_uint, ctypes.c_int, UL]
dpy = x11.XOpenDisplay(None)
if not dpy: sys.exit('no X display')
# GTK keeps unmapped windows of the same name: focusing one of those is an
# X error, which is ignored so that the shown one gets the focus.
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, P, P)
ignore = HANDLER(lambda d, e: 0)
x11.XSetErrorHandler(ignore)
${titledWindows}
wins = titled(x11.XDefaultRootWindow(dpy), 0, [])
if not wins: sys.exit('no window titled ' + sys.argv[1])
for w in wins: x11.XSetInputFocus(dpy, w, 2, 0)
x11.XSync(dpy, 0)
code = x11.XKeysymToKeycode(dpy, keysym)
xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
x11.XSync(dpy, 0)
`;

/** X keysyms of the keys tests press. */
export const keysyms = { Return: 0xff0d, space: 0x20, Escape: 0xff1b, F1: 0xffbe, F8: 0xffc5 } as const;

/**
 * Presses and releases `key` in the window titled `title` on `env.DISPLAY`.
 * It succeeds once such a window exists, shown or not, and a key sent to a
 * window not yet shown reaches nothing: tests press through `pressKeyUntil`.
 */
async function pressKey(title: string, key: keyof typeof keysyms, env: NodeJS.ProcessEnv = process.env): Promise<void> {
  await run('python3', ['-c', script, title, keysyms[key].toString(16)], { env });
}

/**
 * Presses `key` in the window titled `title` every 300 ms until `work`
 * settles, and gives `work` back: a picker the page opens takes the key as the
 * user's answer whenever it has come up, however long that takes. `work`
 * carries its own deadline.
 */
export async function pressKeyUntil<T>(
  title: string,
  key: keyof typeof keysyms,
  work: Promise<T>,
  env: NodeJS.ProcessEnv = process.env,
): Promise<T> {
  let running = true;
  void work.finally(() => (running = false)).catch(() => undefined);
  while (running) {
    await pressKey(title, key, env).catch(() => undefined);
    await new Promise((r) => setTimeout(r, 300));
  }
  return work;
}

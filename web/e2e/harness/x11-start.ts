// What the X display shows of a window as it starts: a screenshot of the
// window's rectangle on the root window, taken again and again from before the
// window exists until it has been on screen for a while. Each shot is boiled
// down to whether the window is viewable, its size, and how much of it is
// black or one flat colour (an empty window).
import { spawn } from 'node:child_process';
import { titledWindows } from './x11-keys';

const script = String.raw`
import ctypes, json, sys, time
title, shown_for, deadline = sys.argv[1].encode(), float(sys.argv[2]), time.monotonic() + float(sys.argv[3])
x11 = ctypes.CDLL('libX11.so.6')
P, UL, I = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
class Attrs(ctypes.Structure):
    _fields_ = [('x', I), ('y', I), ('width', I), ('height', I), ('border_width', I), ('depth', I), ('visual', P),
                ('root', UL), ('class_', I), ('bit_gravity', I), ('win_gravity', I), ('backing_store', I),
                ('backing_planes', UL), ('backing_pixel', UL), ('save_under', I), ('colormap', UL),
                ('map_installed', I), ('map_state', I), ('all_event_masks', ctypes.c_long),
                ('your_event_mask', ctypes.c_long), ('do_not_propagate_mask', ctypes.c_long),
                ('override_redirect', I), ('screen', P)]
class Image(ctypes.Structure):
    _fields_ = [('width', I), ('height', I), ('xoffset', I), ('format', I), ('data', P), ('byte_order', I),
                ('bitmap_unit', I), ('bitmap_bit_order', I), ('bitmap_pad', I), ('depth', I), ('bytes_per_line', I),
                ('bits_per_pixel', I)]
x11.XOpenDisplay.restype, x11.XOpenDisplay.argtypes = P, [ctypes.c_char_p]
x11.XDefaultRootWindow.restype, x11.XDefaultRootWindow.argtypes = UL, [P]
x11.XQueryTree.argtypes = [P, UL, ctypes.POINTER(UL), ctypes.POINTER(UL), ctypes.POINTER(ctypes.POINTER(UL)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [P, UL, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowAttributes.argtypes = [P, UL, ctypes.POINTER(Attrs)]
x11.XTranslateCoordinates.argtypes = [P, UL, UL, I, I, ctypes.POINTER(I), ctypes.POINTER(I), ctypes.POINTER(UL)]
x11.XGetImage.restype = ctypes.POINTER(Image)
x11.XGetImage.argtypes = [P, UL, I, I, ctypes.c_uint, ctypes.c_uint, UL, I]
x11.XFree.argtypes = [P]
x11.XSetErrorHandler.argtypes = [P]
HANDLER = ctypes.CFUNCTYPE(I, P, P)
ignore = HANDLER(lambda d, e: 0)
x11.XSetErrorHandler(ignore)
dpy = x11.XOpenDisplay(None)
if not dpy: sys.exit('no X display')
root = x11.XDefaultRootWindow(dpy)
${titledWindows}
start, viewable_since, shots = time.monotonic(), None, []
while time.monotonic() < deadline:
    shot = {'t': round(time.monotonic() - start, 3), 'viewable': False}
    for w in titled(root, 0, []):
        a = Attrs()
        if not x11.XGetWindowAttributes(dpy, w, ctypes.byref(a)) or a.map_state != 2: continue
        x, y, child = I(), I(), UL()
        x11.XTranslateCoordinates(dpy, w, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        shot.update(viewable=True, width=a.width, height=a.height)
        img = x11.XGetImage(dpy, root, x.value, y.value, a.width, a.height, 0xffffffff, 2)
        if img:
            im = img.contents
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            pixels = [data[r * im.bytes_per_line + c * 4: r * im.bytes_per_line + c * 4 + 3]
                      for r in range(0, im.height, 4) for c in range(0, im.width, 4)]
            shot['black'] = round(sum(1 for p in pixels if p == b'\0\0\0') / len(pixels), 3)
            shot['colours'] = len(set(pixels))
            x11.XFree(im.data)
            x11.XFree(img)
        break
    shots.append(shot)
    if shot['viewable']:
        viewable_since = viewable_since if viewable_since is not None else time.monotonic()
        if time.monotonic() - viewable_since >= shown_for: break
print(json.dumps(shots))
`;

export interface StartShot {
  /** Seconds since watching began. */
  t: number;
  viewable: boolean;
  width?: number;
  height?: number;
  /** The share of the window's pixels that are black. */
  black?: number;
  /** How many colours the window shows (one: an empty window). */
  colours?: number;
}

/**
 * Watches for the top-level window titled `title` on `env.DISPLAY` and
 * resolves with a shot every few milliseconds, from now until it has been
 * viewable for `shownForS` seconds (or until `deadlineS` have passed).
 */
export function watchStart(title: string, env: NodeJS.ProcessEnv, shownForS = 2, deadlineS = 60): Promise<StartShot[]> {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', ['-c', script, title, String(shownForS), String(deadlineS)], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d: Buffer) => (out += d.toString()));
    child.stderr.on('data', (d: Buffer) => (err += d.toString()));
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code !== 0) reject(new Error(`the start watcher failed (${code}): ${err}`));
      else resolve(JSON.parse(out) as StartShot[]);
    });
  });
}

const compositorScript = String.raw`
import ctypes, sys, time
x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype, x11.XOpenDisplay.argtypes = ctypes.c_void_p, [ctypes.c_char_p]
x11.XInternAtom.restype, x11.XInternAtom.argtypes = ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype, x11.XGetSelectionOwner.argtypes = ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_ulong]
dpy = x11.XOpenDisplay(None)
if not dpy: sys.exit('no X display')
atom = x11.XInternAtom(dpy, b'_NET_WM_CM_S0', 0)
end = time.monotonic() + float(sys.argv[1])
while not x11.XGetSelectionOwner(dpy, atom):
    if time.monotonic() > end: sys.exit('no compositor took the display')
    time.sleep(0.05)
`;

/** Resolves once a compositor manages the display's first screen (it owns the compositing selection). */
export function compositorRunning(env: NodeJS.ProcessEnv, deadlineS = 10): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', ['-c', compositorScript, String(deadlineS)], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (d: Buffer) => (err += d.toString()));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(err.trim() || `exit ${code}`))));
  });
}

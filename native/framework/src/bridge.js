// The command bridge, injected at document start into the application's own
// pages of the main window. It is the page's only way to the native side.
// `names` (the bridge's global, the message handler, the window's label) is
// given by the host.
((names) => {
  'use strict';
  if (window[names.bridge]) return;
  const post = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[names.handler];
  if (!post) return;
  const callbacks = new Map();
  let nextId = 1;

  // WebKit settles the promise a post gives with no microtask checkpoint
  // after it, so what the page does with a reply would run inside whatever
  // script comes next, between two of its callbacks: between two listeners of
  // an input event, say, once the field holds what was typed but before the
  // page's own listener has read it. A state change drawn there (it takes the
  // event's priority, so it is drawn at once) draws the field from state that
  // lacks the typed text, and puts the old value back over it. A reply is
  // therefore handed to the page in a task of its own, in the order replies
  // came.
  const handoff = new MessageChannel();
  const handed = [];
  handoff.port1.onmessage = () => handed.shift()();

  function inTaskOfItsOwn(reply) {
    return new Promise((resolve) => {
      const hand = () => {
        handed.push(() => resolve(reply));
        handoff.port2.postMessage(null);
      };
      reply.then(hand, hand);
    });
  }

  function invoke(name, args, options) {
    const message = { cmd: String(name), args: JSON.stringify(args === undefined ? {} : args) };
    const headers = options && options.headers;
    if (headers) {
      const plain = {};
      for (const [k, v] of Object.entries(headers)) plain[String(k)] = String(v);
      message.headers = plain;
    }
    if (options && options.body !== undefined && options.body !== null) {
      const b = options.body;
      const bytes = b instanceof Uint8Array ? b
        : b instanceof ArrayBuffer ? new Uint8Array(b)
        : ArrayBuffer.isView(b) ? new Uint8Array(b.buffer, b.byteOffset, b.byteLength)
        : new TextEncoder().encode(String(b));
      // The channel carries no typed arrays: bytes go as base64 text.
      message.body64 = bytes.toBase64();
    }
    // The host's answer is the message of the post's rejection (it makes no
    // JS value of its own): "b" + base64 bytes, or "j" + the JSON envelope
    // {ok, value | error}. A post that resolves was never answered.
    const failed = () => 'Command ' + name + ' failed';
    return inTaskOfItsOwn(post.postMessage(message)).then(
      () => {
        throw failed();
      },
      (e) => {
        const text = e && typeof e.message === 'string' ? e.message : '';
        if (text[0] === 'b') return Uint8Array.fromBase64(text.slice(1));
        const r = text[0] === 'j' ? JSON.parse(text.slice(1)) : null;
        if (r && r.ok === true) return r.value;
        throw r && typeof r.error === 'string' ? r.error : failed();
      },
    );
  }

  function transformCallback(fn, once) {
    const id = nextId++;
    callbacks.set(id, { fn, once: !!once });
    return id;
  }

  Object.defineProperty(window, names.bridge, {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback: (id) => callbacks.delete(id),
      windowLabel: names.label,
      // Called by the native side with a JSON payload.
      __callback(id, payload) {
        const c = callbacks.get(id);
        if (!c) return;
        if (c.once) callbacks.delete(id);
        c.fn(payload);
      },
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})(__FW_NAMES__);

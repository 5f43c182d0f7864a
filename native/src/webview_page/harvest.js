// Runs at the start of every document in a harvest window's top frame, in a
// script world of its own: the dealer page can neither see nor patch it. It
// waits for a pound price, then reports the page through a navigation to the
// sentinel host, which the window's filter takes and refuses.
(() => {
  'use strict';
  if (window.__mvHarvest) return;
  window.__mvHarvest = true;

  const REPORT_BASE = 'https://harvest.orvanta.invalid/?d=';
  const CAPS = [[30000, 40000], [12000, 15000], [5000, 5000]];
  const MAX_ENCODED = 400000;
  const PRICE = /£\s?\d/;
  const QTY1 = /"quantity"\s*:\s*1\s*,\s*"price"\s*:\s*\{[^{}]*\}/g;
  const t0 = Date.now();

  // Never leaves half of a surrogate pair at the end of a cut.
  function cut(s, n) {
    if (s.length <= n) return s;
    const last = s.charCodeAt(n - 1);
    return s.slice(0, last >= 0xd800 && last <= 0xdbff ? n - 1 : n);
  }

  // Lone surrogates in the page's own text would make the report unreadable.
  function wellFormed(s) {
    if (typeof s.toWellFormed === 'function') return s.toWellFormed();
    return s.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');
  }

  function txt() {
    try {
      const body = document.body;
      return body ? String(body.innerText || '') : '';
    } catch (e) {
      return '';
    }
  }

  function collect(textCap, ldCap) {
    const text = txt().replace(/\s+/g, ' ');
    const jsonld = [];
    let total = 0;
    try {
      for (const el of document.getElementsByTagName('script')) {
        if (jsonld.length >= 8) break;
        if (el.getAttribute('type') !== 'application/ld+json') continue;
        const block = cut((el.textContent || '').trim(), 20000);
        if (!block) continue;
        if (total + block.length > ldCap) break;
        total += block.length;
        jsonld.push(block);
      }
    } catch (e) {
      // what was gathered stands
    }
    const qty1 = [];
    try {
      const html = document.documentElement.outerHTML;
      QTY1.lastIndex = 0;
      let m;
      while (qty1.length < 20 && (m = QTY1.exec(html)) !== null) qty1.push(cut(m[0], 400));
    } catch (e) {
      // what was gathered stands
    }
    return { text: cut(text, textCap), jsonld, qty1 };
  }

  function report(reason) {
    for (let i = 0; i < CAPS.length; i++) {
      const c = collect(CAPS[i][0], CAPS[i][1]);
      let title = '';
      try {
        title = String(document.title || '');
      } catch (e) {
        title = '';
      }
      const payload = {
        ok: reason === 'prices-found',
        reason,
        url: wellFormed(cut(String(location.href), 500)),
        title: wellFormed(cut(title, 200)),
        text: wellFormed(c.text),
        jsonld: c.jsonld.map(wellFormed),
        qty1: c.qty1.map(wellFormed),
      };
      const enc = encodeURIComponent(JSON.stringify(payload));
      if (enc.length <= MAX_ENCODED || i === CAPS.length - 1) {
        location.href = REPORT_BASE + enc;
        return;
      }
    }
  }

  const timer = setInterval(() => {
    if (PRICE.test(txt())) {
      clearInterval(timer);
      setTimeout(() => report('prices-found'), 2500);
    } else if (Date.now() - t0 > 30000) {
      clearInterval(timer);
      report('timeout-no-prices');
    }
  }, 1000);
})();

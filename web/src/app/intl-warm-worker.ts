// Run in a worker at the page's start: the first Intl formatter a process
// builds loads ICU's locale, currency and calendar data (about 15 ms here),
// which ICU then keeps for every thread. Built on this thread, that load runs
// while the main thread is still running the page's script, and the first
// frame's money and dates are formatted from data already loaded.
new Intl.NumberFormat(undefined, { style: 'currency', currency: 'GBP' }).format(1.5);
new Intl.DateTimeFormat('en-GB', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(0);
(self as unknown as { postMessage(message: string): void }).postMessage('warm');

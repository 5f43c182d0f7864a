// Imported first by main.tsx, so this runs before any other module of the
// bundle: its mark is the moment the page script, fetched and compiled,
// starts to run. `make bench` reads it through the Performance API.
performance.mark('merovale-script-start');

// Seams of the test build that end-to-end tests drive through the
// environment (names: the application's test prefix and the seam's).
#pragma once

#include "fw/app.hpp"

namespace fw {

#ifdef FW_TEST_SEAMS
/// {prefix}PAGE_SCRIPT names a file holding the body of an async function run
/// in the main window's page once it has loaded; its JSON result, or
/// {"error": message}, is written to the file {prefix}PAGE_RESULT names, and
/// the application then quits as a user quits it (unless {prefix}PAGE_STAY is
/// set, for a test that ends it another way). For what WebDriver cannot
/// serve: WebKit keeps the storage of a view under automation in memory only,
/// so what a page keeps across a restart is seen only in a run without it.
/// {prefix}PAGE_PRELUDE names a file of script run in the main window's page
/// as its document starts, before the page's own scripts (for benchmarks that
/// look into the page's start).
/// Main thread, once the windows exist.
void run_test_page_script(app& a);
#endif

}  // namespace fw

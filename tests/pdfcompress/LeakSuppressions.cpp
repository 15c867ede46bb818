// Debian's libgs 10.0 opens ICC profiles through the system's lcms2 while it writes pages and
// never closes them (about 100 KB per run). LeakSanitizer's fast unwinder stops inside lcms2,
// so the libgs entry of the project's suppression file cannot match these stacks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:liblcms2\n";
}

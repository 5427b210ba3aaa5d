/*
 * What LeakSanitizer overlooks in a sanitizer build (ENABLE_SANITIZERS): only
 * what a system library leaks, never a leak of this tree's code. Compiled
 * into every program of that build, so that a test and any program it starts
 * read the same list; LSAN_OPTIONS=suppressions=FILE can add to it.
 */
const char* __lsan_default_suppressions(void);

const char* __lsan_default_suppressions(void) {
    return
        /* glibc 2.36: newlocale copies LOCPATH, the locale search path, into
         * an argz list and never frees the copy, whatever becomes of the
         * locale. The comma-locale tests set LOCPATH to a folder of their
         * own, so each locale they make leaks some 45 bytes. */
        "leak:__argz_add_sep\n";
}

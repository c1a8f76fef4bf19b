// AddressSanitizer keeps freed memory aside (256 MiB by default) before reusing it, which shows as growth
// of the peak resident size; the session tests bound that peak, so this program keeps only a little aside.
// Settings given in ASAN_OPTIONS still come first.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=4"; }

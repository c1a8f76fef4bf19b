// The sanitizer keeps freed blocks aside before reusing them; a small quarantine keeps that from
// hiding what the channel itself holds in the peak resident size.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=4"; }

/* A module with a thread-local block of its own, loaded with dlopen by the
   leak check's test: glibc allocates the block (16 bytes) on the first access
   from a thread. */
__thread long tls_module_block[2];

long* tls_module_address(void) { return tls_module_block; }

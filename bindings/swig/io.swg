/* -----------------------------------------------------------------------------
 * Conventions of the modules that write bytes and name files (gbuff, gfile,
 * guntil's configuration functions, sound). Included after binding.swg.
 * ----------------------------------------------------------------------------- */

/* 8- and 16-bit values written to a buffer or a file: the number is
   truncated toward zero and saturated to the 32-bit range, then cut to the
   width written (so 300 written as an unsigned char is the byte 44). The
   unsigned ones still refuse negative numbers (the check typemap of their
   type). Declare the parameter as LOW_BITS: int swrite_uchar(unsigned char LOW_BITS); */
%typemap(in, checkfn="lua_isnumber") unsigned char LOW_BITS, unsigned short LOW_BITS, short LOW_BITS
%{ $1 = bindings::to_low_bits<$1_ltype>(lua_tonumber(L, $input)); %}

/* A character read back: a string of that one byte, the empty string for
   the byte 0. */
%typemap(out) char
%{ if ($1) lua_pushlstring(L, &$1, 1); else lua_pushstring(L, ""); SWIG_arg++; %}

/* File names: a string, a number (its text) or nil as any text; a string
   with a NUL byte inside becomes bindings::unsafe_name, which
   bindings::refuse_name refuses. Declare the parameter as NAME. */
%typemap(in, checkfn="SWIG_lua_isnilstring", fragment="SWIG_lua_isnilstring") const char *NAME
%{ $1 = ($1_ltype)bindings::to_file_name(L, $input); %}

#pragma once
// A system library opened when a feature first needs it rather than when the
// program starts. Linking a library makes the dynamic loader map it, with
// everything it needs in turn, before main; libraries only some paths use
// (the HTTPS client with its TLS and Kerberos libraries, the sound mixer with
// its decoders, the TIFF and JPEG readers) are opened through this instead,
// the first time one of their functions is called.
//
// A library that cannot be opened, or lacks a function, leaves the feature
// unavailable with a reason ("cannot load libfoo.so.1: ...") for the caller
// to report where the feature was asked for; nothing is said at start-up.
//
// Use: a table of the library's functions, filled once when first asked for:
//
//   #define MIXER_FUNCTIONS(X) X(Mix_Init) X(Mix_Quit)
//   struct mixer_functions { MIXER_FUNCTIONS(CLIB_LIBRARY_SLOT) };
//   const mixer_functions* mixer(std::string* error) {
//       static const clib::library_functions<mixer_functions> table(
//           "libSDL2_mixer-2.0.so.0",
//           [](clib::system_library& lib, mixer_functions& f) { return true MIXER_FUNCTIONS(CLIB_LIBRARY_FIND); });
//       return table.get(error);
//   }
//
// The library stays loaded until the process ends (functions handed out
// stay valid, and a library's threads and exit handlers are never cut off).
#include <string>

namespace clib {

class system_library {
public:
    // soname: the name the library is installed under ("libcurl.so.4").
    explicit system_library(const char* soname) : soname_(soname) {}
    system_library(const system_library&) = delete;
    system_library& operator=(const system_library&) = delete;

    // Opens the library; true when open. Not thread-safe: call it from the
    // initialiser of a function-local static (as above), which runs once.
    bool open();

    // The address of a function, stored into slot; false (with the reason
    // kept) when the library is not open or lacks it.
    template <class F>
    bool find(const char* name, F& slot) {
        void* address = symbol(name);
        slot = reinterpret_cast<F>(address);
        return address != nullptr;
    }

    const char* soname() const { return soname_; }
    // Why the library or a function is missing ("" when nothing failed).
    const std::string& error() const { return error_; }

private:
    void* symbol(const char* name);

    const char* soname_;
    void* handle_ = nullptr;
    std::string error_;
};

// A library's function table, filled when it is made: made as a
// function-local static, the library is opened once, on the first call, by
// whichever thread gets there first.
template <class Table>
class library_functions {
public:
    // fill(lib, table) finds every function (a CLIB_LIBRARY_FIND chain) and
    // may set the library up once they are found; false leaves the table
    // unusable.
    template <class Fill>
    library_functions(const char* soname, Fill fill) : lib_(soname) {
        usable_ = lib_.open() && fill(lib_, table_);
    }

    // The table, or null with the reason in *error (when error is given).
    const Table* get(std::string* error) const {
        if (!usable_ && error) *error = lib_.error();
        return usable_ ? &table_ : nullptr;
    }

private:
    system_library lib_;
    Table table_{};
    bool usable_ = false;
};

}  // namespace clib

// One member of a function table: a pointer of the function's own type.
#define CLIB_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
// One look-up in a loader's && chain: the table is named f, the library lib.
#define CLIB_LIBRARY_FIND(name) &&lib.find(#name, f.name)

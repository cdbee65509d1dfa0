#pragma once
// UI library downloads. A screen may name a UI library file that is not on
// the device yet: placeholders (stemp) wait for it in the download registry
// (sdown_manager), one entry (sdown_lib) per file being fetched, and the
// application's hook (a sdown) fetches the file and reports back. On
// success the waiting placeholders are filled in registration order; on
// failure they leave the entry (root placeholders get a nil read at once,
// contained ones keep their display widget) and a later request downloads
// again. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

#include "clib/object/refobject.h"

namespace sui {

class sdown_manager;
class stemp;

// The download hook the application installs.
class sdown : public clib::refobject {
public:
    sdown();
    ~sdown() override = default;

    // Starts fetching the library file: 1 when queued, 0 for a null name.
    virtual std::uint32_t download(const char* file) = 0;

    // Reports from the application: 0 for a null name, else 1.
    std::uint32_t on_complete(const char* file, bool success);
    std::uint32_t on_progress(const char* file, std::uint32_t total, std::uint32_t received);

private:
    sdown_manager* manager_;
};

class sdown_lib : public clib::refobject {
public:
    sdown_lib(const char* library, const char* file);
    ~sdown_lib() override;

    // Null and placeholders already waiting are ignored.
    void add_waiting(stemp* t);
    // Ignored while filling.
    void remove_waiting(stemp* t);
    // The file has arrived: each waiting placeholder gets its widget.
    void fill();
    // The download failed: every placeholder leaves; root ones read nil.
    void fail();
    // Every placeholder leaves without a word (the registry is emptied).
    void abandon();
    void progress(std::uint32_t total, std::uint32_t received);

    const std::string& get_library() const { return library_; }
    const std::string& get_file() const { return file_; }
    const std::vector<stemp*>& waiting() const { return waiting_; }

private:
    void release_waiting(bool tell_roots);

    std::string library_;
    std::string file_;
    std::vector<stemp*> waiting_;
    bool filling_ = false;
};

class sdown_manager {
public:
    static sdown_manager& get_instance();
    sdown_manager(const sdown_manager&) = delete;
    sdown_manager& operator=(const sdown_manager&) = delete;

    // Holds the hook (a reference); null clears it.
    void set_handler(sdown* handler);
    sdown* get_handler() const { return handler_; }
    // One entry per file: the first request asks the hook for the file; a
    // placeholder (may be null) is given the element name and waits.
    void request(const char* file, const char* library, const char* element, stemp* t);
    sdown_lib* find(const char* file) const;
    void complete(const char* file, bool success);
    void progress(const char* file, std::uint32_t total, std::uint32_t received);
    void release_all();
    std::size_t entry_count() const { return libraries_.size(); }

private:
    sdown_manager() = default;
    ~sdown_manager();

    boost::unordered_map<std::string, sdown_lib*> libraries_{11};
    sdown* handler_ = nullptr;
};

}  // namespace sui

#pragma once
// One network message: an 8-byte header (u32 message id, u32 total length,
// both little-endian on the wire) followed by a body. The total length counts
// the header, so a package without body has total length 8.
#include <cstdint>

#include "clib/net/body_pool.h"
#include "clib/object/refobject.h"
#include "clib/stream/mem_stream.h"

namespace clib {

// Largest total length a receiver accepts and a sender queues.
constexpr std::uint32_t npackage_max_length = 819200;
// Size of the header on the wire.
constexpr std::uint32_t npackage_header_size = 8;

class npackage_header : public refobject {
public:
    npackage_header() = default;

    // The header's size on the wire: 8.
    virtual std::uint32_t size() const { return npackage_header_size; }
    // Message id, then total length, through the stream's u32 operations.
    // 1 when both succeeded, else 0 (0 for a null stream).
    virtual int read(sistream* in);
    virtual int write(sostream* out);
    // Decodes / encodes the first 8 bytes of a raw buffer (little-endian).
    // 0 and nothing touched when length is below 8.
    virtual int set(const void* bytes, std::uint32_t length);
    virtual int get(void* bytes, std::uint32_t length) const;

    std::uint32_t get_message_id() const { return message_id_; }
    void set_message_id(std::uint32_t id) { message_id_ = id; }
    std::uint32_t get_total_length() const { return total_length_; }
    void set_total_length(std::uint32_t n) { total_length_ = n; }
    // Total length minus the header (0 when the length is below 8).
    std::uint32_t get_body_length() const {
        return total_length_ > npackage_header_size ? total_length_ - npackage_header_size : 0;
    }

protected:
    ~npackage_header() override = default;

private:
    std::uint32_t message_id_ = 0;
    std::uint32_t total_length_ = 0;
};

// The body is the memory stream's contents (read from its start). Every
// append, typed or raw, keeps the attached header's total length at header
// size plus body size. Do not change a package after handing it to send().
class npackage : public smem_stream, public virtual refobject {
public:
    npackage() = default;

    // Appends through the memory stream; 0 (nothing changed) for null bytes,
    // count 0 or no memory. Updates the attached header's total length.
    int write(const void* src, std::uint32_t n) override;

    // Attaches a header (null detaches): takes a reference on the new one
    // before dropping the old, and sets its total length from the body.
    void set_header(npackage_header* header);
    // Lent, no reference.
    npackage_header* get_header() const { return header_; }

    // Body bytes written so far.
    std::uint32_t get_body_size() const { return get_size(); }
    // Makes the body exactly n zero bytes (for a receiver filling it in
    // place through get_data); 1, or 0 when no memory is left.
    int set_body_size(std::uint32_t n);
    // Makes the body exactly n bytes for a receiver that overwrites every one
    // of them. A body of npackage_body_pool::min_body bytes or more, in a
    // package holding no memory yet, comes from the pool unzeroed and goes
    // back to it when the package is released (the package holds a reference
    // on the pool until then); otherwise this is set_body_size. 1, or 0 when
    // no memory is left.
    int take_body(std::uint32_t n, npackage_body_pool* pool);

protected:
    ~npackage() override;

private:
    void sync_length();

    npackage_header* header_ = nullptr;
    npackage_body_pool* body_pool_ = nullptr;
};

class session;
class client;
class server;
class ihandle;
class iclient_manager;
class service_wrap;
class service_pool;

// Makes and releases sessions, servers, headers and packages.
class ifactory : public refobject {
public:
    virtual server* create_server(const void* endpoint, service_pool* pool, ihandle* handler,
                                  ifactory* factory) = 0;
    virtual client* create_client(service_wrap* service, iclient_manager* manager, ihandle* handler,
                                  ifactory* factory) = 0;
    virtual void destroy_client(session* s) = 0;
    virtual void destroy_server(server* s) = 0;
    virtual npackage_header* create_header(session* requester) = 0;
    virtual npackage* create_package(session* requester) = 0;

protected:
    ~ifactory() override = default;
};

// The library's factory. create_server takes a boost::asio::ip::tcp::endpoint
// (passed by address). Every object comes with one reference for the caller.
class sample_factory : public ifactory {
public:
    static sample_factory* create() { return new sample_factory(); }

    server* create_server(const void* endpoint, service_pool* pool, ihandle* handler,
                          ifactory* factory) override;
    client* create_client(service_wrap* service, iclient_manager* manager, ihandle* handler,
                          ifactory* factory) override;
    void destroy_client(session* s) override;
    void destroy_server(server* s) override;
    npackage_header* create_header(session* requester) override;
    npackage* create_package(session* requester) override;

protected:
    sample_factory() = default;
    ~sample_factory() override = default;
};

}  // namespace clib

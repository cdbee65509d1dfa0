// Package headers, packages and the sample factory.
#include "clib/net/npackage.h"

#include <boost/asio/ip/tcp.hpp>

#include "clib/net/client.h"
#include "clib/net/server.h"
#include "clib/net/service_pool.h"
#include "clib/stream/sstream.h"

namespace clib {

int npackage_header::read(sistream* in) {
    if (!in) return 0;
    std::uint32_t id = 0, length = 0;
    // The length is read only if the id was, and each field changes only when its own read
    // succeeded, so a failed read can leave a new id beside the old length; the result is 1 only
    // when both were read.
    int a = in->read_uint(&id);
    int b = a ? in->read_uint(&length) : 0;
    if (a) message_id_ = id;
    if (b) total_length_ = length;
    return a && b ? 1 : 0;
}

int npackage_header::write(sostream* out) {
    if (!out) return 0;
    int a = out->write_uint(message_id_);
    // Same order as read: the id, then the total length.
    int b = a ? out->write_uint(total_length_) : 0;
    return a && b ? 1 : 0;
}

int npackage_header::set(const void* bytes, std::uint32_t length) {
    // Both fields are 4-byte little-endian values, the id at offset 0 and the length at offset 4,
    // so bytes 01 00 00 00 give id 1; a buffer shorter than size() is refused and the header stays
    // as it was.
    if (!bytes || length < size()) return 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    message_id_ = static_cast<std::uint32_t>(load_le(p, 4));
    total_length_ = static_cast<std::uint32_t>(load_le(p + 4, 4));
    return 1;
}

int npackage_header::get(void* bytes, std::uint32_t length) const {
    if (!bytes || length < size()) return 0;
    auto* p = static_cast<std::uint8_t*>(bytes);
    store_le(p, message_id_, 4);
    store_le(p + 4, total_length_, 4);
    return 1;
}

npackage::~npackage() {
    // The header goes first, then the body: back to its pool, or freed by
    // the stream.
    if (header_) header_->del_ref();
    header_ = nullptr;
    if (body_pool_) {
        body_pool_->give(detach_buffer());
        body_pool_->del_ref();
        body_pool_ = nullptr;
    }
}

void npackage::sync_length() {
    // The total covers header and body, so a header of size h on a 100-byte body stores h + 100;
    // without a header nothing is recorded.
    if (header_) header_->set_total_length(header_->size() + get_size());
}

int npackage::write(const void* src, std::uint32_t n) {
    // A null or empty write returns 0 and leaves the length unchanged.
    if (!src || n == 0) return 0;
    if (!smem_stream::write(src, n)) return 0;
    sync_length();
    return 1;
}

void npackage::set_header(npackage_header* header) {
    // New reference first: replacing a header by itself must not free it.
    if (header) header->add_ref();
    npackage_header* old = header_;
    header_ = header;
    if (old) old->del_ref();
    sync_length();
}

int npackage::set_body_size(std::uint32_t n) {
    if (!resize(n)) return 0;
    // advance_write marks the n bytes as written, so get_size and the stored length count them.
    advance_write(n);
    sync_length();
    return 1;
}

int npackage::take_body(std::uint32_t n, npackage_body_pool* pool) {
    // Small bodies (zeroing them costs nothing worth saving), and packages
    // that already hold memory, are simply resized.
    if (!pool || n < npackage_body_pool::min_body || body_pool_ || get_capacity() != 0) return set_body_size(n);
    std::uint32_t capacity = 0;
    // The pool may hand out more capacity than n, but only n bytes become the body.
    std::uint8_t* block = pool->take(n, &capacity);
    if (!block) return 0;
    // The package holds this pool reference until its destructor gives the block back.
    pool->add_ref();
    body_pool_ = pool;
    adopt_buffer(block, capacity, n);
    sync_length();
    return 1;
}

server* sample_factory::create_server(const void* endpoint, service_pool* pool, ihandle* handler,
                                      ifactory* factory) {
    if (!pool || !endpoint) return nullptr;
    // endpoint must point at a tcp::endpoint, because it is cast without a check.
    return new server(*static_cast<const boost::asio::ip::tcp::endpoint*>(endpoint), pool, handler,
                      factory);
}

client* sample_factory::create_client(service_wrap* service, iclient_manager* manager, ihandle* handler,
                                      ifactory* factory) {
    if (!manager || !service) return nullptr;
    return new client(service, manager, handler, factory);
}

void sample_factory::destroy_client(session* s) {
    if (s) s->del_ref();
}

void sample_factory::destroy_server(server* s) {
    if (s) s->del_ref();
}

// The session argument is not used, and every call returns a new default header.
npackage_header* sample_factory::create_header(session*) { return new npackage_header(); }

npackage* sample_factory::create_package(session*) { return new npackage(); }

}  // namespace clib

// Fixed-width unsigned integers in a stated byte order, read from and
// written to byte buffers that need not be aligned. Every engine layer that
// turns bytes into numbers does it through these:
//
//   ReadLE16 ReadLE24 ReadLE32 ReadLE64    least significant byte first
//   ReadBE16          ReadBE32 ReadBE64    most significant byte first
//   WriteLE16 WriteLE32, WriteBE16 WriteBE32 WriteBE64
//   AppendLE AppendLE32 AppendBE64         the same, onto the end of a string
//
// A 16-, 32- or 64-bit read is one load of the machine's order, turned round
// when the stated order is the other one, so that on a little-endian machine
// ReadLE32 is a plain load and ReadBE32 a load and one byte swap.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace sq2 {

inline constexpr bool kBigEndianMachine = std::endian::native == std::endian::big;

constexpr uint16_t ByteSwap16(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
constexpr uint32_t ByteSwap32(uint32_t v) {
    return v << 24 | (v << 8 & 0x00FF0000u) | (v >> 8 & 0x0000FF00u) | v >> 24;
}
constexpr uint64_t ByteSwap64(uint64_t v) {
    return uint64_t(ByteSwap32(uint32_t(v))) << 32 | ByteSwap32(uint32_t(v >> 32));
}

namespace byte_order_detail {

// sizeof(T) bytes at p as the machine stores a T.
template <class T>
inline T LoadMachine(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void StoreMachine(uint8_t *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace byte_order_detail

inline uint16_t ReadLE16(const uint8_t *p) {
    const uint16_t v = byte_order_detail::LoadMachine<uint16_t>(p);
    return kBigEndianMachine ? ByteSwap16(v) : v;
}
inline uint32_t ReadLE32(const uint8_t *p) {
    const uint32_t v = byte_order_detail::LoadMachine<uint32_t>(p);
    return kBigEndianMachine ? ByteSwap32(v) : v;
}
inline uint64_t ReadLE64(const uint8_t *p) {
    const uint64_t v = byte_order_detail::LoadMachine<uint64_t>(p);
    return kBigEndianMachine ? ByteSwap64(v) : v;
}
// Three bytes: no load of that width, so assembled byte by byte.
inline uint32_t ReadLE24(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

inline uint16_t ReadBE16(const uint8_t *p) {
    const uint16_t v = byte_order_detail::LoadMachine<uint16_t>(p);
    return kBigEndianMachine ? v : ByteSwap16(v);
}
inline uint32_t ReadBE32(const uint8_t *p) {
    const uint32_t v = byte_order_detail::LoadMachine<uint32_t>(p);
    return kBigEndianMachine ? v : ByteSwap32(v);
}

inline uint64_t ReadBE64(const uint8_t *p) {
    const uint64_t v = byte_order_detail::LoadMachine<uint64_t>(p);
    return kBigEndianMachine ? v : ByteSwap64(v);
}

inline void WriteLE16(uint8_t *p, uint16_t v) {
    byte_order_detail::StoreMachine(p, kBigEndianMachine ? ByteSwap16(v) : v);
}
inline void WriteLE32(uint8_t *p, uint32_t v) {
    byte_order_detail::StoreMachine(p, kBigEndianMachine ? ByteSwap32(v) : v);
}
inline void WriteBE16(uint8_t *p, uint16_t v) {
    byte_order_detail::StoreMachine(p, kBigEndianMachine ? v : ByteSwap16(v));
}
inline void WriteBE32(uint8_t *p, uint32_t v) {
    byte_order_detail::StoreMachine(p, kBigEndianMachine ? v : ByteSwap32(v));
}
inline void WriteBE64(uint8_t *p, uint64_t v) {
    byte_order_detail::StoreMachine(p, kBigEndianMachine ? v : ByteSwap64(v));
}

// The low `width` bytes of v (1 to 4), least significant first.
inline void AppendLE(std::string &out, uint32_t v, int width) {
    uint8_t b[4];
    WriteLE32(b, v);
    out.append(reinterpret_cast<const char *>(b), size_t(width));
}
inline void AppendLE32(std::string &out, uint32_t v) { AppendLE(out, v, 4); }
inline void AppendBE64(std::string &out, uint64_t v) {
    uint8_t b[8];
    WriteBE64(b, v);
    out.append(reinterpret_cast<const char *>(b), 8);
}

} // namespace sq2

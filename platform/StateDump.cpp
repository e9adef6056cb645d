#include "platform/StateDump.hpp"
#include "platform/File.hpp"
#include <cstdio>
#include <cstring>

namespace FW {

namespace {

const char StateMagic[8] = {'F', 'W', 'S', 'T', 'A', 'T', 'E', '1'};

void appendU32(std::vector<U8>& out, U32 v)
{
    const U8* p = (const U8*)&v;
    out.insert(out.end(), p, p + 4);
}

} // namespace

void StateDump::pushOwner(const String& name) { m_owners.push_back(name.str()); }

void StateDump::popOwner()
{
    if (!m_owners.empty())
        m_owners.pop_back();
}

std::string StateDump::key(const String& name) const
{
    std::string k;
    for (const std::string& o : m_owners) {
        k += o;
        k += '/';
    }
    k += name.str();
    return k;
}

void StateDump::set(const String& name, const void* data, size_t size)
{
    const U8* p = (const U8*)data;
    m_values[key(name)] = std::vector<U8>(p, p + size);
}

bool StateDump::get(const String& name, void* data, size_t size) const
{
    auto it = m_values.find(key(name));
    if (it == m_values.end() || it->second.size() != size)
        return false;
    if (size)
        std::memcpy(data, it->second.data(), size);
    return true;
}

bool StateDump::save(const std::string& path) const
{
    // writeFileAtomic, not a pending framework error (which would be fatal after the
    // event): a snapshot that cannot be written is reported by the return value.
    std::vector<U8> out(StateMagic, StateMagic + sizeof(StateMagic));
    appendU32(out, (U32)m_values.size());
    for (const auto& kv : m_values) {
        appendU32(out, (U32)kv.first.size());
        out.insert(out.end(), kv.first.begin(), kv.first.end());
        appendU32(out, (U32)kv.second.size());
        out.insert(out.end(), kv.second.begin(), kv.second.end());
    }
    return writeFileAtomic(path, out.data(), out.size());
}

bool StateDump::load(const std::string& path)
{
    // Not readWholeFile: a missing snapshot is not an error, and a pending one would be
    // fatal. Anything else that keeps it from being read is said.
    std::vector<U8> bytes;
    std::string error;
    FileOpen status;
    if (!readFileBytes(path, bytes, error, &status)) {
        if (status != FileOpen::Missing)
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return parse(bytes.data(), bytes.size());
}

bool StateDump::parse(const U8* data, size_t size)
{
    // Every claimed length is checked against the bytes that remain before anything is
    // allocated for it: a short file cannot ask for more memory than it holds.
    size_t pos = 0;
    auto take = [&](size_t n) { return n <= size - pos; };
    auto readU32At = [&](U32& v) {
        if (!take(4))
            return false;
        std::memcpy(&v, data + pos, 4);
        pos += 4;
        return true;
    };
    if (!take(sizeof(StateMagic)) || std::memcmp(data, StateMagic, sizeof(StateMagic)) != 0)
        return false;
    pos += sizeof(StateMagic);
    U32 count = 0;
    if (!readU32At(count))
        return false;
    std::map<std::string, std::vector<U8>> values;
    for (U32 i = 0; i < count; ++i) {
        U32 klen = 0, vlen = 0;
        if (!readU32At(klen) || !take(klen))
            return false;
        std::string k((const char*)data + pos, klen);
        pos += klen;
        if (!readU32At(vlen) || !take(vlen))
            return false;
        values[k] = std::vector<U8>(data + pos, data + pos + vlen);
        pos += vlen;
    }
    m_values = std::move(values);
    return true;
}

} // namespace FW

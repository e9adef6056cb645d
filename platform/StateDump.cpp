#include "platform/StateDump.hpp"
#include "platform/File.hpp"
#include <cmath>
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

const std::vector<U8>* StateDump::find(const String& name, size_t size) const
{
    auto it = m_values.find(key(name));
    return it == m_values.end() || it->second.size() != size ? nullptr : &it->second;
}

bool StateDump::get(const String& name, void* data, size_t size) const
{
    const std::vector<U8>* v = find(name, size);
    if (!v)
        return false;
    if (size && !m_checking)
        std::memcpy(data, v->data(), size);
    return true;
}

bool StateDump::refuse(const String& name, const std::string& why) const
{
    if (m_refusal.empty())
        m_refusal = key(name) + ": " + why;
    return false;
}

bool StateDump::get(const String& name, bool& v) const
{
    // A byte copied into a bool as it stands would be no value of it at all.
    const std::vector<U8>* bytes = find(name, sizeof(bool));
    if (!bytes)
        return false;
    const U8 b = (*bytes)[0];
    if (b > 1)
        return refuse(name, "the byte " + std::to_string(b) + " is no bool");
    if (!m_checking)
        v = b == 1;
    return true;
}

bool StateDump::getFinite(const String& name, F32* v, int count) const
{
    // A NaN or an infinity where a position, a direction or a scale belongs spreads through
    // every transform made from it.
    const std::vector<U8>* bytes = find(name, sizeof(F32) * (size_t)count);
    if (!bytes)
        return false;
    F32 f[3];
    std::memcpy(f, bytes->data(), bytes->size());
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(f[i]))
            return refuse(name, count == 1 ? "not a finite number" : "not a vector of finite numbers");
    if (!m_checking)
        std::memcpy(v, f, bytes->size());
    return true;
}

bool StateDump::get(const String& name, F32& v) const { return getFinite(name, &v, 1); }
bool StateDump::get(const String& name, Vec3f& v) const { return getFinite(name, v.getPtr(), 3); }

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
    m_refusal.clear();
    return true;
}

} // namespace FW

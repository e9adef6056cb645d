#pragma once
// Wavefront OBJ text for the data tools that write meshes: triangles in named material
// groups, each corner with its own position, texture coordinate and normal. Equal
// values are written once (compared as the text they print as), and every number is
// printed with a fixed number of decimals, so a file is the same on every run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tool {

struct ObjCorner {
    double p[3];
    double t[2];
    double n[3];
};

class ObjWriter {
public:
    explicit ObjWriter(int decimals = 4) : m_decimals(decimals) {}

    // Added to every position from now on (to centre a model built in its own frame).
    void setOffset(double x, double y, double z)
    {
        m_offset[0] = x;
        m_offset[1] = y;
        m_offset[2] = z;
    }
    // Bounding box of the positions written so far, offset included.
    const double* lo() const { return m_lo; }
    const double* hi() const { return m_hi; }

    // Starts (or continues) the group that uses material `name`.
    void group(const std::string& name)
    {
        for (size_t i = 0; i < m_groups.size(); ++i)
            if (m_groups[i].name == name) {
                m_current = (int)i;
                return;
            }
        m_groups.push_back({name, {}, 0});
        m_current = (int)m_groups.size() - 1;
    }

    void triangle(const ObjCorner& a, const ObjCorner& b, const ObjCorner& c)
    {
        if (m_current < 0)
            group("default");
        Group& g = m_groups[m_current];
        g.faces += "f";
        for (const ObjCorner* k : {&a, &b, &c}) {
            double p[3];
            for (int i = 0; i < 3; ++i) {
                p[i] = k->p[i] + m_offset[i];
                m_lo[i] = std::min(m_lo[i], p[i]);
                m_hi[i] = std::max(m_hi[i], p[i]);
            }
            int pi = index(m_pos, m_posList, num(p[0]) + " " + num(p[1]) + " " + num(p[2]));
            int ti = index(m_uv, m_uvList, num(k->t[0]) + " " + num(k->t[1]));
            int ni = index(m_nrm, m_nrmList, num(k->n[0]) + " " + num(k->n[1]) + " " + num(k->n[2]));
            g.faces += " " + std::to_string(pi) + "/" + std::to_string(ti) + "/" + std::to_string(ni);
        }
        g.faces += "\n";
        ++g.count;
        ++m_triangles;
    }

    int triangles() const { return m_triangles; }

    // The file: header comment lines, the mtllib line, an object name, then the data.
    std::string text(const std::string& header, const std::string& mtlName, const std::string& object) const
    {
        std::string s;
        size_t start = 0;
        while (start < header.size()) {
            size_t end = header.find('\n', start);
            if (end == std::string::npos)
                end = header.size();
            s += "# " + header.substr(start, end - start) + "\n";
            start = end + 1;
        }
        s += "mtllib " + mtlName + "\no " + object + "\n";
        for (const auto& v : m_posList)
            s += "v " + v + "\n";
        for (const auto& v : m_uvList)
            s += "vt " + v + "\n";
        for (const auto& v : m_nrmList)
            s += "vn " + v + "\n";
        s += "s off\n";
        for (const Group& g : m_groups)
            s += "usemtl " + g.name + "\n" + g.faces;
        return s;
    }

private:
    struct Group {
        std::string name, faces;
        int count;
    };

    std::string num(double v) const
    {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.*f", m_decimals, v);
        // Negative zero prints as zero.
        bool zero = true;
        for (const char* c = buf; *c; ++c)
            if (*c != '-' && *c != '0' && *c != '.')
                zero = false;
        if (zero && buf[0] == '-')
            return std::string(buf + 1);
        return buf;
    }

    static int index(std::map<std::string, int>& idx, std::vector<std::string>& list, const std::string& s)
    {
        auto it = idx.find(s);
        if (it != idx.end())
            return it->second;
        list.push_back(s);
        return idx[s] = (int)list.size();
    }

    int m_decimals;
    double m_offset[3] = {0, 0, 0};
    double m_lo[3] = {1e300, 1e300, 1e300}, m_hi[3] = {-1e300, -1e300, -1e300};
    int m_current = -1;
    int m_triangles = 0;
    std::vector<Group> m_groups;
    std::map<std::string, int> m_pos, m_uv, m_nrm;
    std::vector<std::string> m_posList, m_uvList, m_nrmList;
};

} // namespace tool

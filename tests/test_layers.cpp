// The layers, lowest first: a file may include headers of its own layer and of the layers
// beneath it, never above. The libraries enforce this for code that links; this check
// also catches a header-only reach upward, which would link.
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Folder -> rank; tools, tests and benchmarks sit beside the layers and may use any.
const std::map<std::string, int> Layers = {
    {"platform", 0},  {"runtime", 1}, {"toolkit", 2},
    {"scenes", 3},    {"scenes_unsequenced", 3}, {"app", 4},
};

void listSources(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR)
            listSources(path, out);
        else if (name.size() > 4 && (name.rfind(".cpp") == name.size() - 4 || name.rfind(".hpp") == name.size() - 4))
            out.push_back(path);
    }
    closedir(d);
}

TEST(Layers, NoFileIncludesALayerAboveItsOwn)
{
    const std::string root = VELMORA_SOURCE_DIR;
    int files = 0;
    for (const auto& layer : Layers) {
        std::vector<std::string> sources;
        listSources(root + "/" + layer.first, sources);
        for (const std::string& path : sources) {
            ++files;
            std::ifstream in(path);
            std::string line;
            while (std::getline(in, line)) {
                const std::string tag = "#include \"";
                if (line.compare(0, tag.size(), tag) != 0)
                    continue;
                std::string target = line.substr(tag.size());
                std::string top = target.substr(0, target.find('/'));
                auto it = Layers.find(top);
                if (it != Layers.end()) {
                    EXPECT_LE(it->second, layer.second) << path << ": " << line;
                }
            }
        }
    }
    EXPECT_GT(files, 20);   // the walk found the tree
}

} // namespace

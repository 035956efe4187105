// MsiTestFiles.h — Windows Installer databases made and read by msitools' own programs, so a
// test checks the database layer against files it did not write itself: `wixl` builds a package
// from a small WiX source, `msibuild` imports tables, `msiinfo export` reads a table back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace msi_detail {
inline std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return output;
}
}  // namespace msi_detail

struct MsiComponent {
    std::string id;
    std::string guid;
    bool registryKeyPath = false;  // key path a registry value (Attributes 4), else a folder
};

/// Builds the package with wixl: one product code, the components in one folder.
inline void buildMsi(const std::filesystem::path& msi, const std::string& productCode,
                     const std::vector<MsiComponent>& components) {
    std::ostringstream wxs;
    wxs << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
        << "<Product Id=\"" << productCode << "\" Name=\"Sample\" Language=\"1033\" Version=\"1.0.0\""
        << " Manufacturer=\"Maker\" UpgradeCode=\"{0F0F0F0F-0000-4000-8000-000000000002}\">\n"
        << "<Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
        << "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
        << "<Directory Id=\"INSTALLDIR\" Name=\"Sample\">\n";
    for (const auto& c : components) {
        wxs << "<Component Id=\"" << c.id << "\" Guid=\"" << c.guid << "\">";
        if (c.registryKeyPath)
            wxs << "<RegistryValue Root=\"HKLM\" Key=\"Software\\Sample\" Name=\"" << c.id
                << "\" Type=\"string\" Value=\"x\" KeyPath=\"yes\"/>";
        else
            wxs << "<CreateFolder/>";
        wxs << "</Component>\n";
    }
    wxs << "</Directory></Directory></Directory>\n<Feature Id=\"Main\" Level=\"1\">";
    for (const auto& c : components) wxs << "<ComponentRef Id=\"" << c.id << "\"/>";
    wxs << "</Feature>\n</Product>\n</Wix>\n";
    std::filesystem::create_directories(msi.parent_path());
    const std::filesystem::path source = msi.string() + ".wxs";
    std::ofstream(source) << wxs.str();
    msi_detail::run("wixl -o " + msi_detail::quote(msi.string()) + " " + msi_detail::quote(source.string()));
    std::filesystem::remove(source);
}

/// File content as installed payloads have it: half random bytes (a fixed sequence per seed),
/// half a repeated text line, so a cabinet's compression neither wins nor loses everything.
inline std::string mixedPayload(std::size_t bytes, std::uint64_t seed) {
    std::string content;
    content.reserve(bytes);
    seed = seed * 0x9E3779B97F4A7C15ull + 1;
    while (content.size() < bytes / 2) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        content.push_back(static_cast<char>(seed & 0xFF));
    }
    while (content.size() < bytes) content += "a repeated line of text in the payload\n";
    content.resize(bytes);
    return content;
}

struct MsiFile {
    std::string folder;   // "" the install folder, else one sub-folder of it
    std::string name;
    std::string content;
};

struct MsiProduct {
    std::string productCode;
    std::string upgradeCode = "{0F0F0F0F-0000-4000-8000-0000000000F1}";
    std::string version = "1.0.0";
    std::string name = "Sample";
    std::vector<MsiFile> files;
};

/// Builds a package with wixl whose files land below INSTALLDIR ("[ProgramFilesFolder]Sample"
/// unless the command line sets it), one component per file, the cabinet inside the package.
/// The sources are written to a scratch folder beside the package and removed again.
inline void buildMsiWithFiles(const std::filesystem::path& msi, const MsiProduct& product) {
    namespace fs = std::filesystem;
    fs::create_directories(msi.parent_path());
    const fs::path sources = msi.string() + ".src";
    fs::create_directories(sources);
    std::map<std::string, std::vector<std::size_t>> byFolder;
    for (std::size_t i = 0; i < product.files.size(); ++i) {
        const auto& f = product.files[i];
        std::string name("f");
        name.append(std::to_string(i));  // appended, not "f" + ...: GCC 12's -O3 warns on that
        const fs::path source = sources / name;
        std::ofstream(source, std::ios::binary) << f.content;
        byFolder[f.folder].push_back(i);
    }
    std::ostringstream wxs;
    wxs << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
        << "<Product Id=\"" << product.productCode << "\" Name=\"" << product.name << "\" Language=\"1033\" Version=\""
        << product.version << "\" Manufacturer=\"Maker\" UpgradeCode=\"" << product.upgradeCode << "\">\n"
        << "<Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n<Media Id=\"1\" Cabinet=\"files.cab\" EmbedCab=\"yes\"/>\n"
        << "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
        << "<Directory Id=\"INSTALLDIR\" Name=\"" << product.name << "\">\n";
    auto components = [&](const std::vector<std::size_t>& indexes) {
        for (const std::size_t i : indexes) {
            wxs << "<Component Id=\"c" << i << "\" Guid=\"*\"><File Id=\"f" << i << "\" Name=\"" << product.files[i].name
                << "\" Source=\"f" << i << "\" KeyPath=\"yes\"/></Component>\n";
        }
    };
    int folderIndex = 0;
    for (const auto& [folder, indexes] : byFolder) {
        if (folder.empty()) {
            components(indexes);
            continue;
        }
        wxs << "<Directory Id=\"d" << folderIndex++ << "\" Name=\"" << folder << "\">\n";
        components(indexes);
        wxs << "</Directory>\n";
    }
    wxs << "</Directory></Directory></Directory>\n<Feature Id=\"Main\" Level=\"1\">";
    for (std::size_t i = 0; i < product.files.size(); ++i) wxs << "<ComponentRef Id=\"c" << i << "\"/>";
    wxs << "</Feature>\n</Product>\n</Wix>\n";
    std::ofstream(sources / "package.wxs") << wxs.str();
    msi_detail::run("cd " + msi_detail::quote(sources.string()) + " && wixl -o " + msi_detail::quote(fs::absolute(msi).string()) +
                    " package.wxs");
    fs::remove_all(sources);
}

/// Replaces (or adds) a table from its archive text: column names, column types, the table
/// name with its key columns, then the rows; tab-separated lines.
inline void importTable(const std::filesystem::path& msi, const std::string& table, const std::string& idt) {
    const std::filesystem::path file = msi.parent_path() / (table + ".idt");
    std::ofstream(file) << idt;
    msi_detail::run("cd " + msi_detail::quote(msi.parent_path().string()) + " && msibuild " +
                    msi_detail::quote(msi.string()) + " -i " + msi_detail::quote(table + ".idt"));
    std::filesystem::remove(file);
}

/// Runs SQL queries on the package with msibuild.
inline void runMsiQuery(const std::filesystem::path& msi, const std::string& query) {
    msi_detail::run("msibuild " + msi_detail::quote(msi.string()) + " -q " + msi_detail::quote(query));
}

/// The table's archive text as `msiinfo export` prints it.
inline std::string exportTable(const std::filesystem::path& msi, const std::string& table) {
    return msi_detail::run("msiinfo export " + msi_detail::quote(msi.string()) + " " + msi_detail::quote(table));
}

/// The rows of the exported table (the three header lines dropped), each split at tabs.
inline std::vector<std::vector<std::string>> exportRows(const std::filesystem::path& msi, const std::string& table) {
    std::istringstream lines(exportTable(msi, table));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (int header = 0; header < 3 && std::getline(lines, line); ++header) {
    }
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace testsupport

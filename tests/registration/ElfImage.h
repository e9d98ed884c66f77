/*
 * Reads a whole ELF file into memory once and answers questions about its layout from that copy.
 * Lookups start at the file header and copy out the entries they need, so results stay usable
 * after the image is gone. Section names lead to symbol tables, and those to function names.
 * Valid() has to be checked first, since the other methods read the header without testing it.
 */
#pragma once
// Just enough of a 64-bit ELF file to find sections, symbols and segments of
// a library the test has loaded.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vok::test {

class ElfImage {
 public:
  explicit ElfImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The length is tested first, so the magic and class bytes are read only when a full header is
    // there. A file that cannot be opened leaves the buffer empty and the image not valid.
    valid_ = bytes_.size() >= sizeof(Elf64_Ehdr) &&
             std::memcmp(bytes_.data(), ELFMAG, SELFMAG) == 0 && bytes_[EI_CLASS] == ELFCLASS64;
  }
  bool Valid() const { return valid_; }

  std::optional<Elf64_Shdr> Section(const std::string& name) const {
    for (const auto& s : Sections())
      if (SectionName(s) == name) return s;
    return std::nullopt;
  }

  // Program headers of type `type`.
  std::vector<Elf64_Phdr> Segments(Elf64_Word type) const {
    std::vector<Elf64_Phdr> out;
    const auto& eh = Header();
    for (int i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      // Entries are stepped by the size the header gives, and copied so that the buffer's
      // alignment does not matter.
      std::memcpy(&ph, bytes_.data() + eh.e_phoff + i * eh.e_phentsize, sizeof ph);
      if (ph.p_type == type) out.push_back(ph);
    }
    return out;
  }

  struct Symbol {
    std::string name;
    Elf64_Addr value;
    Elf64_Xword size;
    unsigned char info;
    Elf64_Section section;
  };
  // The symbols of table `tableName` (".symtab" or ".dynsym").
  std::vector<Symbol> Symbols(const std::string& tableName = ".symtab") const {
    std::vector<Symbol> out;
    auto table = Section(tableName);
    if (!table) return out;
    // A symbol table's sh_link is the index of the section holding its names.
    const Elf64_Shdr strings = Sections()[table->sh_link];
    for (Elf64_Xword off = 0; off + sizeof(Elf64_Sym) <= table->sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym s;
      std::memcpy(&s, bytes_.data() + table->sh_offset + off, sizeof s);
      out.push_back({Text(strings, s.st_name), s.st_value, s.st_size, s.st_info, s.st_shndx});
    }
    return out;
  }

  // The name of the function symbol at `address` (file address), or "".
  std::string FunctionAt(Elf64_Addr address) const {
    // Only the start address of a function matches, not one inside its body. Without a .symtab
    // section the answer is "" as well.
    for (const auto& s : Symbols())
      if (ELF64_ST_TYPE(s.info) == STT_FUNC && s.value == address) return s.name;
    return "";
  }

 private:
  const Elf64_Ehdr& Header() const { return *reinterpret_cast<const Elf64_Ehdr*>(bytes_.data()); }
  std::vector<Elf64_Shdr> Sections() const {
    std::vector<Elf64_Shdr> out(Header().e_shnum);
    std::memcpy(out.data(), bytes_.data() + Header().e_shoff, out.size() * sizeof(Elf64_Shdr));
    return out;
  }
  std::string SectionName(const Elf64_Shdr& s) const {
    return Text(Sections()[Header().e_shstrndx], s.sh_name);
  }
  std::string Text(const Elf64_Shdr& strings, Elf64_Word offset) const {
    return std::string(reinterpret_cast<const char*>(bytes_.data() + strings.sh_offset + offset));
  }

  std::vector<char> bytes_;
  bool valid_ = false;
};

}  // namespace vok::test

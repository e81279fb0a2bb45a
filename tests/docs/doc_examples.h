// The shell examples of a page of the docs, as a reader would paste them: the command lines of
// its code blocks (a Markdown page's blocks indented by four blanks, a man page's .EX to .EE),
// each with the output the page shows for it, if any.
//
// A block whose lines start with "$ " is a transcript: every "$ " line is a command and the lines
// after it, up to the next command or the end of the block, are its output, where a line "..."
// stands for any number of lines. In any other block the lines that start with "kavrate ",
// "kavutil <" or "sqlite3 " are commands whose output the page does not show; its other lines
// (a cd, a crontab line, a unit file) are not run.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kav::test::docs {

struct Example {
  int line = 0;         // of the command in the page, from 1
  std::string command;  // as the shell takes it, without the "$ "
  std::optional<std::vector<std::string>> shown;
};

inline bool is_command(std::string_view text) {
  return text.starts_with("kavrate ") || text.starts_with("kavutil <") ||
         text.starts_with("sqlite3 ");
}

// A man page's text with its escapes for the characters a command holds put back.
inline std::string unescape_roff(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
    } else if (text.substr(i + 1, 3) == "(dq") {
      plain += '"';
      i += 3;
    } else if (text[i + 1] == '-' || text[i + 1] == 'e') {
      plain += text[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else if (text[i + 1] == '&') {
      ++i;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

struct BlockLine {
  int line;
  std::string text;
};

inline void add_block(const std::vector<BlockLine>& block, std::vector<Example>& examples) {
  bool transcript = false;
  for (const auto& l : block) transcript = transcript || l.text.starts_with("$ ");
  for (const auto& l : block) {
    if (transcript && l.text.starts_with("$ ")) {
      examples.push_back({l.line, l.text.substr(2), std::vector<std::string>{}});
    } else if (transcript && !examples.empty() && examples.back().shown) {
      examples.back().shown->push_back(l.text);
    } else if (!transcript && is_command(l.text)) {
      examples.push_back({l.line, l.text, std::nullopt});
    }
  }
}

// The examples of a Markdown page: fenced blocks (screens, transcripts of kavutil) hold none.
inline std::vector<Example> markdown_examples(const std::string& page) {
  std::vector<Example> examples;
  std::vector<BlockLine> block;
  std::istringstream in(page);
  bool fenced = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.starts_with("```")) fenced = !fenced;
    if (!fenced && line.starts_with("    ")) {
      block.push_back({number, line.substr(4)});
      continue;
    }
    add_block(block, examples);
    block.clear();
  }
  add_block(block, examples);
  return examples;
}

// The examples of a man page, between .EX and .EE.
inline std::vector<Example> man_examples(const std::string& page) {
  std::vector<Example> examples;
  std::vector<BlockLine> block;
  std::istringstream in(page);
  bool inside = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.starts_with(".EX") || line.starts_with(".EE")) {
      add_block(block, examples);
      block.clear();
      inside = line.starts_with(".EX");
    } else if (inside) {
      block.push_back({number, unescape_roff(line)});
    }
  }
  return examples;
}

// The examples of a page by its name: a man page ends in ".1".
inline std::vector<Example> page_examples(const std::string& name, const std::string& page) {
  return name.ends_with(".1") ? man_examples(page) : markdown_examples(page);
}

}  // namespace kav::test::docs

// reference_reader.h - an independent count of whole rows: text rules by a plain loop, then std::istream.
#ifndef LOG2TREE_REFERENCE_READER_H
#define LOG2TREE_REFERENCE_READER_H

#include "log/log_reader.h"

#include <locale>
#include <sstream>
#include <string>

inline std::size_t reference_row_count(const std::string &raw)
{
   std::string text;
   for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1A'; ++i)
      if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
         text += raw[i];
   std::istringstream in(text);
   in.imbue(std::locale::classic());
   std::string header;
   std::getline(in, header);
   std::size_t rows = 0;
   while (!in.eof()) {
      std::string word;
      float value;
      for (int column = 1; column <= 3; ++column)
         in >> word;
      for (int column = 4; column <= 69; ++column)
         in >> value;
      if (in.fail())
         break;
      ++rows;
   }
   return rows;
}

// The rows that the reader itself reads from raw, with the given buffer size.
inline std::size_t reader_row_count(const std::string &raw, std::size_t buffer_bytes)
{
   log_stream data_file(buffer_bytes);
   data_file.open(open_text_bytes(raw));
   std::string header;
   read_header_line(data_file, header);
   log_record row;
   std::size_t rows = 0;
   while (!data_file.eof() && read_log_row(data_file, row))
      ++rows;
   return rows;
}

#endif

#!/usr/bin/env bash
# Writes the generated character tables of src/request/ and src/io/ from their sources:
# ICU (skeletons and spaces), glibc's iconv (EUC-JP decoding) and Python's
# list of named character references. The request tests compare the tables
# with ICU and iconv; run this after either changes, and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$work/character_tables" scripts/tables/character_tables.cpp \
  $(pkg-config --cflags --libs icu-uc icu-i18n)
"$work/character_tables" skeleton >src/request/skeleton_table.cpp
"$work/character_tables" euc-jp >src/request/euc_jp_decoding_table.cpp
python3 scripts/tables/named_references.py >src/io/named_reference_table.cpp

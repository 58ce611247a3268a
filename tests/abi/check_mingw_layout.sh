#!/bin/sh
# A MinGW build of the DLL must give the host the MSVC layout too. Compile the
# plug-in's header as such a build sees it and check that the table of
# virtual operations has the host's three slots: the deleting destructor,
# spelled out, then execute, then initPlugin, and nothing more.
set -eu
clang=$1 source_dir=$2 work=$3
mkdir -p "$work"
"$clang" --target=x86_64-w64-windows-gnu -std=c++17 -c -o "$work/layout.o" \
  -I"$source_dir" -Xclang -fdump-vtable-layouts \
  "$source_dir/tests/abi/plugin_layout.cpp" > "$work/layout.txt"

# expect_dump CLASS TEXT: the dump's block that begins like TEXT, up to its
# count of entries, is TEXT.
expect_dump() {
  heading=$(printf '%s\n' "$2" | head -n1 | sed 's/ (.*//')
  lines=$(printf '%s\n' "$2" | wc -l)
  actual=$(grep -A$((lines - 1)) -F "$heading (" "$work/layout.txt" || true)
  if [ "$actual" != "$2" ]; then
    echo "unexpected virtual table of $1:"; echo "$actual"; exit 1
  fi
}

# Slots count from the table's address point, after offset and type entries.
expect_dump tessaweld "Vtable for 'tessaweld' (5 entries).
   0 | offset_to_top (0)
   1 | tessaweld RTTI
       -- (GLZTPluginInterface, 0) vtable address --
       -- (tessaweld, 0) vtable address --
   2 | GLZTPluginInterface *tessaweld::destroy(unsigned int)
   3 | bool tessaweld::execute()
   4 | bool tessaweld::initPlugin()"
expect_dump GLZTPluginInterface "VTable indices for 'GLZTPluginInterface' (3 entries).
   0 | GLZTPluginInterface *GLZTPluginInterface::destroy(unsigned int)
   1 | bool GLZTPluginInterface::execute()
   2 | bool GLZTPluginInterface::initPlugin()"
echo "MinGW layout of tessaweld: the host's 3 slots in order"

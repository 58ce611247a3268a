#!/bin/sh
# The host calls the plug-in object through the MSVC layout of its table of
# virtual operations. Compile the plug-in's header for that ABI and check the
# three slots, their order, and that the object is only its table pointer.
set -eu
clang=$1 source_dir=$2 work=$3
mkdir -p "$work"
"$clang" --target=x86_64-pc-windows-msvc -std=c++17 -c -o "$work/layout.obj" \
  -I"$source_dir" -Xclang -fdump-vtable-layouts -Xclang -fdump-record-layouts \
  "$source_dir/tests/abi/plugin_layout.cpp" > "$work/layout.txt"

expected="VFTable indices for 'tessaweld' (3 entries).
   0 | tessaweld::~tessaweld() [scalar deleting]
   1 | bool tessaweld::execute()
   2 | bool tessaweld::initPlugin()"
actual=$(grep -A3 "^VFTable indices for 'tessaweld'" "$work/layout.txt")
if [ "$actual" != "$expected" ]; then
  echo "unexpected virtual table of tessaweld:"; echo "$actual"; exit 1
fi
base=$(grep -A3 "^VFTable indices for 'GLZTPluginInterface'" "$work/layout.txt")
echo "$base" | grep -q "0 | GLZTPluginInterface::~GLZTPluginInterface() \[scalar deleting\]" &&
  echo "$base" | grep -q "1 | bool GLZTPluginInterface::execute()" &&
  echo "$base" | grep -q "2 | bool GLZTPluginInterface::initPlugin()" ||
  { echo "unexpected virtual table of GLZTPluginInterface:"; echo "$base"; exit 1; }

# The record of tessaweld: its base's table pointer at 0 and nothing else.
record=$(sed -n '/^ *0 | class tessaweld$/,/nvsize/p' "$work/layout.txt")
echo "$record" | grep -q "(GLZTPluginInterface vftable pointer)" &&
  echo "$record" | grep -q "sizeof=8," &&
  [ "$(echo "$record" | grep -cE '^ *[0-9]+ [|]')" -eq 3 ] ||
  { echo "unexpected layout of tessaweld:"; echo "$record"; exit 1; }
echo "MSVC layout of tessaweld: 3 slots in order, object of 8 bytes"

#!/usr/bin/env bash
# Builds the Debian package kelmorph_VERSION_ARCH.deb in build-package/:
# a build of its own with Debian's hardening flags (dpkg-buildflags), only
# the two programs and their installed files, then CPack.
# Install it with: sudo apt install ./build-package/kelmorph_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Debian's compiler and linker flags for packages, hardening included.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELMORPH_TESTS=OFF -DKELMORPH_BENCH=OFF -DKELMORPH_FUZZ=OFF -DKELMORPH_SANITIZE=OFF
cmake --build build-package -j"$(nproc)" --target kelmorph kelmorph-batch kelmorph_install_files
rm -f build-package/kelmorph_*.deb
(cd build-package && cpack -G DEB)
ls build-package/kelmorph_*.deb

#!/usr/bin/env bash
# Reproduces the embedded Geist font files from the npm package they were taken from and checks
# that the committed copies are byte for byte the same. Run it after changing the version below;
# it rewrites the .ttf files and OFL.txt beside it and fails on any checksum that does not match.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
version=1.7.2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "geist@$version" >/dev/null && tar xzf "geist-$version.tgz")
fonts="$work/package/dist/fonts"
cp "$fonts/geist-sans/Geist-Regular.ttf" "$here/GeistRegular.ttf"
cp "$fonts/geist-sans/Geist-Medium.ttf" "$here/GeistMedium.ttf"
cp "$fonts/geist-sans/Geist-SemiBold.ttf" "$here/GeistSemiBold.ttf"
cp "$fonts/geist-sans/Geist-Bold.ttf" "$here/GeistBold.ttf"
cp "$fonts/geist-mono/GeistMono-Regular.ttf" "$here/GeistMonoRegular.ttf"
cp "$work/package/LICENSE.txt" "$here/OFL.txt"

cd "$here"
sha256sum --check --strict <<'SUMS'
5c8968eafb98a4c4f47033daf29e38e284a6f2a82eb017d171ab040fe7c4b615  GeistRegular.ttf
0090e004725f6f64b841715b4167920580f883fcf9b67fc6d744089103fec101  GeistMedium.ttf
612ec98df33935354f39e81e54101656961ab6e5549f64b63eb57868ba7bab8d  GeistSemiBold.ttf
e866b423b755233cae8bce6a37519f6fe630be9772fa08fc3114bff15bc8580f  GeistBold.ttf
42d8ad2e610238e64e8abfcde3037c63f7850a73928742b7ab7229d897bcb155  GeistMonoRegular.ttf
SUMS

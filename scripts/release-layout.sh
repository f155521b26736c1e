# shellcheck shell=bash
# The release's names, read by scripts/package.sh and by the tests of its packages (sourced). The
# version and the maker's details come from where they are written down once: the CMake project
# (CMakeLists.txt) and cmake/Identity.cmake.

release_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# identity NAME: a value set in cmake/Identity.cmake (scripts/identity.sh reads it).
identity ()
{
    bash "$release_source_dir/scripts/identity.sh" "$1"
}

version=$(sed -n 's/^project (VashOrn VERSION \([0-9][0-9.]*\).*/\1/p' "$release_source_dir/CMakeLists.txt")
product=$(identity VASHORN_PRODUCT_NAME)
publisher=$(identity VASHORN_COMPANY_NAME)
maintainer_email=$(identity VASHORN_COMPANY_EMAIL)
maintainer="$publisher <$maintainer_email>"
homepage=$(identity VASHORN_PRODUCT_PAGE)
lv2_uri=$(identity VASHORN_LV2_URI)

# The desktop entry's, the icon's and the AppStream component's name: the bundle ID.
app_id=$(identity VASHORN_BUNDLE_ID)

deb_name=vash-orn
deb_revision=1 # the Debian package's own revision of this version
deb_file=${deb_name}_$version-${deb_revision}_amd64.deb
linux_archive_name=VASH-ORN-$version-linux-x86_64
linux_archive_file=$linux_archive_name.tar.gz
windows_archive_name=VASH-ORN-$version-windows-x64
windows_zip_file=$windows_archive_name.zip
windows_setup_file=VASH-ORN-$version-windows-x64-setup.exe

if [ -z "$version" ]; then
    echo "release-layout.sh: cannot read the version from CMakeLists.txt's project ()" >&2
    exit 1
fi

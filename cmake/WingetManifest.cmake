# Writes the winget manifest (version, default locale and installer files, manifest
# version 1.10.0) of the installer just built, run by the build after the installer
# was sealed and signed, so InstallerSha256 is that of the bytes users download.
# cmake -DINSTALLER=exe -DOUT_DIR=dir -DARCH=x86|x64 -DVERSION= -DPACKAGE_ID= -DNAME=
#       -DPUBLISHER= -DENTRY_NAME= -DLICENSE= -DURL= "-DEXTENSIONS=.a;.b" -P WingetManifest.cmake
cmake_minimum_required(VERSION 3.25)
foreach(required INSTALLER OUT_DIR ARCH VERSION PACKAGE_ID NAME PUBLISHER ENTRY_NAME LICENSE URL EXTENSIONS)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "WingetManifest.cmake: ${required} is not set")
  endif()
endforeach()

file(SHA256 "${INSTALLER}" sha256)
string(TOUPPER "${sha256}" sha256)
get_filename_component(file_name "${INSTALLER}" NAME)
string(REPLACE "@VERSION@" "${VERSION}" url "${URL}")
string(REPLACE "@FILE@" "${file_name}" url "${url}")

set(head "# Made by the build from the installer it just built (cmake/WingetManifest.cmake); do not edit.\n")
set(tail "ManifestType: @type@\nManifestVersion: 1.10.0\n")

set(extensions "")
foreach(extension IN LISTS EXTENSIONS)
  string(REGEX REPLACE "^\\." "" extension "${extension}")
  string(APPEND extensions "  - '${extension}'\n")
endforeach()

file(MAKE_DIRECTORY "${OUT_DIR}")
string(REPLACE "@type@" "version" version_tail "${tail}")
file(WRITE "${OUT_DIR}/${PACKAGE_ID}.yaml" "${head}\
PackageIdentifier: '${PACKAGE_ID}'
PackageVersion: '${VERSION}'
DefaultLocale: 'es-ES'
${version_tail}")

string(REPLACE "@type@" "defaultLocale" locale_tail "${tail}")
file(WRITE "${OUT_DIR}/${PACKAGE_ID}.locale.es-ES.yaml" "${head}\
PackageIdentifier: '${PACKAGE_ID}'
PackageVersion: '${VERSION}'
PackageLocale: 'es-ES'
Publisher: '${PUBLISHER}'
PackageName: '${NAME}'
License: '${LICENSE}'
ShortDescription: '${NAME} para Windows, instalado para el usuario actual sin permisos de administrador.'
${locale_tail}")

# Exit codes with a response winget acts on; 3 and 4 (the generic failures of the
# install and the uninstall) and 6 (a damaged download) have none that fits and are
# reported as failures with the installer's own code (docs/DEPLOYMENT.md).
string(REPLACE "@type@" "installer" installer_tail "${tail}")
file(WRITE "${OUT_DIR}/${PACKAGE_ID}.installer.yaml" "${head}\
PackageIdentifier: '${PACKAGE_ID}'
PackageVersion: '${VERSION}'
InstallerLocale: 'es-ES'
MinimumOSVersion: '6.2.0.0'
InstallerType: exe
Scope: user
ElevationRequirement: elevationProhibited
InstallModes:
  - interactive
  - silent
  - silentWithProgress
InstallerSwitches:
  Silent: '/S'
  SilentWithProgress: '/S'
  InstallLocation: '/D=<INSTALLPATH>'
  Log: '/LOG=\"<LOGPATH>\"'
ExpectedReturnCodes:
  - InstallerReturnCode: 5
    ReturnResponse: invalidParameter
  - InstallerReturnCode: 7
    ReturnResponse: packageInUse
  - InstallerReturnCode: 8
    ReturnResponse: systemNotSupported
  - InstallerReturnCode: 112
    ReturnResponse: diskFull
  - InstallerReturnCode: 1618
    ReturnResponse: installInProgress
  - InstallerReturnCode: 1638
    ReturnResponse: downgrade
UpgradeBehavior: install
FileExtensions:
${extensions}\
AppsAndFeaturesEntries:
  - DisplayName: '${NAME}'
    Publisher: '${PUBLISHER}'
    DisplayVersion: '${VERSION}'
    ProductCode: '${ENTRY_NAME}'
InstallationMetadata:
  DefaultInstallLocation: '%LOCALAPPDATA%\\Quorvel\\kestrune_studio'
Installers:
  - Architecture: ${ARCH}
    InstallerUrl: '${url}'
    InstallerSha256: ${sha256}
${installer_tail}")

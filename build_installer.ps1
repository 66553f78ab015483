<#
.SYNOPSIS
  Builds the KESTRUNE-STUDIO installer on Windows with CMake and MinGW-w64.

.DESCRIPTION
  Compresses the program file into app_compressed.gz (one gzip member, made by the
  build's own gzip_member tool), embeds it with the artwork and builds
  kestrune-setup-<arch>.exe into build\dist. Needs cmake, ninja and a MinGW-w64 g++
  with zlib and stb (for instance MSYS2's mingw-w64-i686-{gcc,zlib,stb} packages) on
  PATH. Dear ImGui 1.90.1 is downloaded by CMake and checked against its pinned hash.
  The installer embeds DejaVu Sans and, for the folder symbol, Symbola: pass their
  .ttf files (with fonttools' pyftsubset on PATH they are cut down to what is drawn).

.PARAMETER ProgramFile
  The kestrune.exe to carry. Without it the sample program built here is carried.

.PARAMETER Arch
  x86 (the product, default) or x64.

.PARAMETER TextFont
  DejaVuSans.ttf.

.PARAMETER SymbolFont
  Symbola.ttf (or Symbola_hint.ttf), the face with U+1F4C1.

.EXAMPLE
  .\build_installer.ps1 -ProgramFile C:\build\kestrune.exe -TextFont .\DejaVuSans.ttf -SymbolFont .\Symbola.ttf
#>
param(
  [string]$ProgramFile = "",
  [ValidateSet("x86", "x64")][string]$Arch = "x86",
  [Parameter(Mandatory = $true)][string]$TextFont,
  [Parameter(Mandatory = $true)][string]$SymbolFont
)
$ErrorActionPreference = "Stop"
$root = $PSScriptRoot

foreach ($tool in @("cmake", "ninja", "g++")) {
  if (-not (Get-Command $tool -ErrorAction SilentlyContinue)) {
    throw "$tool was not found on PATH; install CMake, Ninja and MinGW-w64 first."
  }
}

$buildDir = Join-Path $root "build\windows-$Arch"
$cmakeArgs = @(
  "-S", $root, "-B", $buildDir, "-G", "Ninja",
  "-DCMAKE_BUILD_TYPE=Release",
  "-DKESTRUNE_BUILD_TESTS=OFF",
  "-DKESTRUNE_DIST_NAME=kestrune-setup-$Arch",
  "-DKESTRUNE_TEXT_FONT=$((Resolve-Path $TextFont).Path)",
  "-DKESTRUNE_SYMBOL_FONT=$((Resolve-Path $SymbolFont).Path)"
)
if ($ProgramFile -ne "") {
  $resolved = (Resolve-Path $ProgramFile).Path
  $cmakeArgs += "-DKESTRUNE_PROGRAM_FILE=$resolved"
}

& cmake @cmakeArgs
if ($LASTEXITCODE -ne 0) { throw "CMake could not configure the build." }
& cmake --build $buildDir
if ($LASTEXITCODE -ne 0) { throw "The build failed." }

$exe = Join-Path $root "build\dist\kestrune-setup-$Arch.exe"
$payload = Join-Path $buildDir "app_compressed.gz"
Write-Host "app_compressed.gz: $((Get-Item $payload).Length) bytes"
Write-Host "Installer: $exe"

/* resprobe FILE...: prints what Windows reads from each program's resources,
   one "name=value" line per field, a line "end" after each file:
     fixed-file-version, fixed-product-version   from the VS_FIXEDFILEINFO
     translation                                 language and code page, hex
     string:<Field>                              each field of StringFileInfo
     manifest-ids                                ids of the RT_MANIFEST resources
     manifest                                    resource 1's bytes, in hex
   A field that cannot be read is printed as "<name>!" with the error, so the
   caller sees what is missing. Exit code 1 when a file cannot be read at all. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static const char *const kStringFields[] = {
    "CompanyName",      "FileDescription", "FileVersion", "InternalName",
    "LegalCopyright",   "OriginalFilename", "ProductName", "ProductVersion"};

static BOOL CALLBACK PrintId(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR first) {
  (void)module;
  (void)type;
  int *firstPrinted = (int *)first;
  printf("%s", *firstPrinted ? "" : ",");
  *firstPrinted = 0;
  if (IS_INTRESOURCE(name))
    printf("%u", (unsigned)(ULONG_PTR)name);
  else
    printf("%s", name);
  return TRUE;
}

static void PrintManifest(const char *path) {
  HMODULE module = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    printf("manifest-ids! %lu\nmanifest! %lu\n", GetLastError(), GetLastError());
    return;
  }
  int first = 1;
  printf("manifest-ids=");
  EnumResourceNamesA(module, RT_MANIFEST, PrintId, (LONG_PTR)&first);
  printf("\n");
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), RT_MANIFEST);
  HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
  const unsigned char *bytes = loaded ? (const unsigned char *)LockResource(loaded) : NULL;
  if (!bytes) {
    printf("manifest! %lu\n", GetLastError());
  } else {
    DWORD size = SizeofResource(module, found);
    printf("manifest=");
    for (DWORD i = 0; i < size; ++i) printf("%02x", bytes[i]);
    printf("\n");
  }
  FreeLibrary(module);
}

static int PrintVersion(const char *path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) {
    printf("version-info! %lu\n", GetLastError());
    return 0;
  }
  void *info = malloc(size);
  if (!info || !GetFileVersionInfoA(path, 0, size, info)) {
    printf("version-info! %lu\n", GetLastError());
    free(info);
    return 0;
  }
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  if (VerQueryValueA(info, "\\", (void **)&fixed, &length) && fixed && length >= sizeof *fixed) {
    printf("fixed-file-version=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
           LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
           LOWORD(fixed->dwFileVersionLS));
    printf("fixed-product-version=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
           LOWORD(fixed->dwProductVersionLS));
  } else {
    printf("fixed-file-version!\nfixed-product-version!\n");
  }
  WORD *translation = NULL;
  if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&translation, &length) ||
      length < 2 * sizeof(WORD)) {
    printf("translation!\n");
    free(info);
    return 1;
  }
  printf("translation=%04x%04x\n", translation[0], translation[1]);
  for (size_t i = 0; i < sizeof kStringFields / sizeof kStringFields[0]; ++i) {
    char query[128];
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1],
             kStringFields[i]);
    const char *value = NULL;
    if (VerQueryValueA(info, query, (void **)&value, &length) && value)
      printf("string:%s=%s\n", kStringFields[i], value);
    else
      printf("string:%s!\n", kStringFields[i]);
  }
  free(info);
  return 1;
}

int main(int argc, char **argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    printf("file=%s\n", argv[i]);
    if (GetFileAttributesA(argv[i]) == INVALID_FILE_ATTRIBUTES) {
      printf("missing! %lu\n", GetLastError());
      status = 1;
    } else {
      PrintVersion(argv[i]);
      PrintManifest(argv[i]);
    }
    printf("end\n");
  }
  fflush(stdout);
  return status;
}

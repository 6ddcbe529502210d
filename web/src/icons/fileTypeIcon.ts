import type { IconName } from "./iconSet";

const BY_EXTENSION: [IconName, string[]][] = [
  ["image", ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "ico", "heic", "heif", "avif"]],
  ["video", ["mp4", "mov", "avi", "mkv", "webm", "flv", "wmv", "m4v"]],
  ["audio", ["mp3", "wav", "flac", "ogg", "m4a", "aac", "wma"]],
  ["archive", ["zip", "rar", "7z", "tar", "gz", "bz2"]],
  ["pdf", ["pdf"]],
  ["document", ["doc", "docx", "odt", "rtf", "pages"]],
  ["spreadsheet", ["xls", "xlsx", "csv", "ods", "numbers"]],
  [
    "code",
    ["rs", "ts", "tsx", "js", "jsx", "py", "java", "c", "cpp", "h", "hpp", "cs", "go", "rb", "php", "html", "css",
     "json", "yaml", "yml", "toml", "sh"],
  ],
  ["text", ["txt", "md", "log", "cfg", "ini"]],
];

// The text after the last "." in lower case; a name without "." is taken whole.
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

export function fileTypeIcon(name: string): IconName {
  const ext = extensionOf(name);
  return BY_EXTENSION.find(([, list]) => list.includes(ext))?.[0] ?? "file";
}

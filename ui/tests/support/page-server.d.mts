export const BASE_POLICY: string;
export function composePolicy(files: Map<string, Buffer>): string;
export function startPageServer(
  distDir: string,
  extra?: Record<string, string | Buffer>,
): Promise<{ url: string; policy: string; close(): Promise<void> }>;

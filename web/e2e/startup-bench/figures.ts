// How the bench's figures are taken over runs and printed.

export const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
export const mb = (kb: number) => `${(kb / 1024).toFixed(0)} MB`;
export const ms = (x: number) => `${x.toFixed(0)} ms`;

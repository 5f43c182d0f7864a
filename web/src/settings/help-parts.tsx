// The building blocks of the manual's text.
import type { ReactNode } from 'react';

export function HelpKey({ children }: { children: ReactNode }) {
  return <span className="help-key">{children}</span>;
}

export interface HelpSectionProps {
  title: string;
  /** The initial state only; afterwards the section opens and closes itself. */
  open?: boolean;
  children: ReactNode;
}

export function HelpSection({ title, open = false, children }: HelpSectionProps) {
  return (
    <details className="help-sec" open={open}>
      <summary className="help-sum">{title}</summary>
      <div className="help-body">{children}</div>
    </details>
  );
}

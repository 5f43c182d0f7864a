// A panel whose drawing throws (a stored value or a reply no check foresaw)
// is replaced by a plain card that says so; the rest of the page keeps
// working, and what the panel stored is left as it is.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { failureText } from '../shared/failure-text';

interface PanelBoundaryProps {
  /** The panel's name as the user knows it, for the card that stands in. */
  title: string;
  children: ReactNode;
}

export function panelStoppedMessage(title: string, failure: string): string {
  return `${title} stopped: ${failure}. Nothing stored was changed.`;
}

export class PanelBoundary extends Component<PanelBoundaryProps, { failure: string | null }> {
  state: { failure: string | null } = { failure: null };

  static getDerivedStateFromError(error: unknown): { failure: string } {
    return { failure: failureText(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`${this.props.title} stopped`, error, info.componentStack);
  }

  render(): ReactNode {
    const { failure } = this.state;
    if (failure === null) return this.props.children;
    return (
      <section className="card panel-stopped" role="alert">
        <div className="card-label">{this.props.title.toUpperCase()}</div>
        <div className="panel-stopped-message">{panelStoppedMessage(this.props.title, failure)}</div>
        <button type="button" className="restore-btn" onClick={() => this.setState({ failure: null })}>
          Try again
        </button>
      </section>
    );
  }
}

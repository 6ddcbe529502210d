import { Component, type ErrorInfo, type ReactNode } from "react";

interface Props {
  label?: string;
  fallback?: ReactNode;
  onError?: (error: Error, componentStack: string) => void;
  children?: ReactNode;
}

interface State {
  error: Error | null;
}

// Shows a panel (or the fallback) in place of a subtree that threw while
// rendering; "Reload" renders the subtree again.
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    const stack = info.componentStack ?? "";
    console.error("[ErrorBoundary]", error, stack);
    this.props.onError?.(error, stack);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return (
      <div
        role="alert"
        className="m-4 flex flex-col gap-2 rounded-[12px] border border-(--color-border-strong) bg-(--color-surface-2) p-4"
      >
        <div className="text-[13px] font-semibold text-(--color-text)">{this.props.label ?? "Something went wrong"}</div>
        <div className="text-[11px] text-(--color-text-secondary)">
          {error.message || "The component crashed unexpectedly."}
        </div>
        <button
          type="button"
          className="pc-focus self-start rounded-[8px] bg-(--color-accent) px-3 py-1.5 text-[12px] font-medium text-(--color-accent-fg)"
          onClick={() => this.setState({ error: null })}
        >
          Reload
        </button>
      </div>
    );
  }
}

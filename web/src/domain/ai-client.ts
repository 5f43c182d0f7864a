// Requests to the user's AI service and the reading of its replies.

import { hostOf, netFetch } from '../native/net';
import type { HistoryPoint } from './long-term';
import { isRecord } from '../shared/storage';
import { withTimeout } from '../shared/time-limit';
import { aiModelFor, type AiSettings } from './ai-settings';

export const anthropicApiHost = 'api.anthropic.com';
export const openAiApiHost = 'api.openai.com';
export const anthropicApiVersion = '2023-06-01';
export const aiMaxTokens = 1024;
export const aiRequestTimeoutMs = 120_000;

export interface AiRequest {
  url: string;
  /** In the order they are sent. */
  headers: [string, string][];
  body: Record<string, unknown>;
}

export function buildAiRequest(settings: AiSettings, prompt: string): AiRequest {
  const messages = [{ role: 'user', content: prompt }];
  const model = aiModelFor(settings);
  if (settings.provider === 'claude') {
    return {
      url: `https://${anthropicApiHost}/v1/messages`,
      headers: [
        ['content-type', 'application/json'],
        ['x-api-key', settings.apiKey],
        ['anthropic-version', anthropicApiVersion],
        ['anthropic-dangerous-direct-browser-access', 'true'],
      ],
      body: { model, max_tokens: aiMaxTokens, messages },
    };
  }
  const compatible = settings.provider === 'compatible';
  const base = compatible ? settings.baseUrl.trim().replace(/\/+$/, '') : `https://${openAiApiHost}/v1`;
  const headers: [string, string][] = [['content-type', 'application/json']];
  if (settings.apiKey !== '') headers.push(['Authorization', `Bearer ${settings.apiKey}`]);
  return {
    url: `${base}/chat/completions`,
    headers,
    body: compatible ? { model, messages, temperature: 0 } : { model, messages },
  };
}

function replyText(reply: unknown, settings: AiSettings): string {
  if (!isRecord(reply)) return '';
  if (settings.provider === 'claude') {
    if (!Array.isArray(reply.content)) return '';
    return reply.content
      .filter((part): part is Record<string, unknown> => isRecord(part) && part.type === 'text')
      .map((part) => (typeof part.text === 'string' ? part.text : ''))
      .join('');
  }
  const first: unknown = Array.isArray(reply.choices) ? reply.choices[0] : undefined;
  const message = isRecord(first) ? first.message : undefined;
  return isRecord(message) && typeof message.content === 'string' ? message.content : '';
}

/** Sends the request and returns the text of the AI's answer. */
export async function postAiRequest(request: AiRequest, settings: AiSettings): Promise<string> {
  const body = await withTimeout(aiRequestTimeoutMs, async (signal) => {
    const res = await netFetch(request.url, {
      method: 'POST',
      headers: request.headers,
      body: JSON.stringify(request.body),
      signal,
    });
    if (!res.ok) throw new Error(`AI endpoint error: HTTP ${res.status} from ${hostOf(request.url)}`);
    return res.text();
  });
  const text = replyText(JSON.parse(body) as unknown, settings);
  if (text === '') throw new Error('AI reply contained no text');
  return text;
}

/** The JSON object of a reply, cut from its first "{" to its last "}". */
export function parseAiJson(text: string): Record<string, unknown> {
  const start = text.indexOf('{');
  const end = text.lastIndexOf('}');
  if (start >= 0 && end > start) {
    try {
      const value: unknown = JSON.parse(text.slice(start, end + 1));
      if (isRecord(value)) return value;
    } catch {
      // reported below
    }
  }
  throw new Error('AI reply was not the requested JSON');
}

/** The member's number, or null when the AI answered null. */
export function aiNumberFromReply(text: string, key: string): number | null {
  const reply = parseAiJson(text);
  const value = Object.hasOwn(reply, key) ? reply[key] : undefined;
  if (value === null) return null;
  if (typeof value === 'number' && Number.isFinite(value) && value > 0) return value;
  throw new Error(`AI reply had no usable ${key} value`);
}

/** The dated prices of a history reply, oldest first; at least two. */
export function aiHistoryFromReply(text: string): HistoryPoint[] {
  const history = parseAiJson(text).history;
  if (!Array.isArray(history)) throw new Error('AI reply had no usable history array');
  const points: HistoryPoint[] = [];
  for (const item of history) {
    if (!isRecord(item) || typeof item.date !== 'string') continue;
    const t = Date.parse(item.date);
    const price = item.price;
    if (Number.isFinite(t) && typeof price === 'number' && Number.isFinite(price) && price > 0) points.push({ t, price });
  }
  points.sort((a, b) => a.t - b.t);
  if (points.length < 2) throw new Error('AI reply had too few usable history points');
  return points;
}

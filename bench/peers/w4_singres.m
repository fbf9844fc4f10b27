% The single-reservoir model of W4 written as an m-file fitness: penalty mode, one target per
% month (mode 3), real genes read as e in -1 .. 1 around the middle of A .. B.
function f = w4_singres(x, inflow, evaporation, K, S0, X, A, B, mode, P)
  T = numel(inflow);
  R = numel(x);
  targets = (A + B) / 2 + x(:) * (B - A) / 2;
  firm = inf(R, 1);
  S = S0;
  for i = 1:T
    W = S + inflow(i) - evaporation(i);
    r = mod(i - 1, R) + 1;
    release = targets(r);
    if W < release
      release = W;
    end
    S = W - release;
    if S > K
      S = K;
    end
    if release < firm(r)
      firm(r) = release;
    end
  end
  met = firm >= 0.999 * A;
  f = (sum(firm(met)) - sum(~met) * B * P) / R;
end

% Peer results of GNU Octave's control package for the plant set: ranks of the
% controllability and observability matrices, the stabilising Riccati solution with its
% gains and closed-loop polynomial, and for the plants of the transient subset the optimal
% transient on the time grid of the optimal control window.
%   octave-cli synthesis.m <plants.bin> <transient ids> <data directory> <tables directory>
% plants.bin holds the plants as little-endian doubles, six per plant (id, q, a1, a2, b0, b1),
% so that Octave computes with exactly the doubles of the plant set; inputs.csv in the tables
% directory gives them back bit for bit (num2hex) for the round-trip check.
pkg load control
args = argv();
fid = fopen(args{1}, 'r', 'ieee-le');
values = fread(fid, [6, Inf], 'double')';
fclose(fid);
transientIds = dlmread(args{2});
dataDir = args{3};
tablesDir = args{4};
ids = values(:, 1);
q = values(:, 2); a1 = values(:, 3); a2 = values(:, 4); b0 = values(:, 5); b1 = values(:, 6);
n = numel(ids);

out = fopen(fullfile(tablesDir, 'octave_inputs.csv'), 'w');
fprintf(out, 'id,q,a1,a2,b0,b1\n');
for k = 1:n
  fprintf(out, '%d,%s,%s,%s,%s,%s\n', ids(k), num2hex(q(k)), num2hex(a1(k)), num2hex(a2(k)), ...
          num2hex(b0(k)), num2hex(b1(k)));
end
fclose(out);

out = fopen(fullfile(dataDir, 'octave_synthesis.csv'), 'w');
fprintf(out, '# GNU Octave %s, control %s: ctrb/obsv/rank, care\n', version(), ...
        pkg('list', 'control'){1}.version);
fprintf(out, ['id,rank_ctrb,rank_obsv,svratio_ctrb,svratio_obsv,care,' ...
              'P11,P12,P22,K1,K2,cl1,cl0\n']);
gains = nan(n, 2);
careOk = false(n, 1);
for k = 1:n
  % g as the program holds it is b0 - a2*b1 rounded once; Octave's own product and
  % difference round twice, which is part of the peer.
  g = b0(k) - a2(k) * b1(k);
  F = [0 1; -a1(k) -a2(k)];
  B = [b1(k); g];
  % Controllability in the solver's model, observability in the canonical one.
  Mc = ctrb(F, B);
  Mo = obsv(F, [b0(k) b1(k)]);
  sc = svd(Mc); so = svd(Mo);
  status = 1;
  P = nan(2); K = nan(1, 2); cl = nan(1, 3);
  try
    [P, L, K] = care(F, B, diag([q(k) 0]), 1);
    if all(real(L) < 0)
      status = 0;
    else
      status = 2;
    end
    cl = poly(F - B * K);
  catch err
    % 1: care finds (F, B) not stabilisable; 3: it fails otherwise.
    if any(strfind(err.message, 'not stabilizable'))
      status = 1;
    else
      status = 3;
    end
  end
  careOk(k) = status == 0;
  if careOk(k)
    gains(k, :) = K;
  end
  fprintf(out, '%d,%d,%d,%.3e,%.3e,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n', ...
          ids(k), rank(Mc), rank(Mo), sc(end) / max(sc(1), realmin), ...
          so(end) / max(so(1), realmin), status, P(1, 1), P(1, 2), P(2, 2), K(1), K(2), ...
          cl(2), cl(3));
end
fclose(out);

% The optimal transient y, u from y(0) = 10, y'(0) = 3 over 0..5 (the window's defaults)
% through Octave's own gains, sampled at the instants j*tEnd/10 (j even), which lie on
% every grid.
Ns = [20 40 100 200 400 1000 2000];
y0 = 10; y1 = 3; tEnd = 5;
out = fopen(fullfile(dataDir, 'octave_transients.csv'), 'w');
fprintf(out, '# GNU Octave %s, control %s: initial on t = i*tEnd/N, y(0) = %g, y''(0) = %g, tEnd = %g\n', ...
        version(), pkg('list', 'control'){1}.version, y0, y1, tEnd);
fprintf(out, 'id,N,j,y,u\n');
for id = transientIds(:)'
  k = find(ids == id);
  if ~careOk(k)
    continue;
  end
  g = b0(k) - a2(k) * b1(k);
  F = [0 1; -a1(k) -a2(k)];
  B = [b1(k); g];
  K = gains(k, :);
  % y = x1 and y' = x2 + b1*u with u = -K*x.
  x0 = [y0; (y1 + b1(k) * K(1) * y0) / (1 - b1(k) * K(2))];
  sys = ss(F - B * K, zeros(2, 1), [1 0; -K], zeros(2, 1));
  for N = Ns
    t = (0:N) * (tEnd / N);
    yu = initial(sys, x0, t);
    for j = 2:2:10
      i = j * N / 10 + 1;
      fprintf(out, '%d,%d,%d,%.17g,%.17g\n', ids(k), N, j, yu(i, 1), yu(i, 2));
    end
  end
end
fclose(out);
